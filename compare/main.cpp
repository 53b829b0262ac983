// kestro-compare: puts benchmark reports, or sweep records, side by side as a table, Markdown, CSV
// or chart.
#include "compare/outputs.h"
#include "compare/reports/reader.h"
#include "compare/reports/series.h"
#include "compare/sweeps/sweepcompare.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#ifndef KESTRO_VERSION
#error KESTRO_VERSION names the version, set in CMakeLists.txt
#endif

// CLI11 reports a wrong command line by exceptions, all caught below; what else could escape is
// running out of memory.
namespace {

// What the command line asked for: the output printed and the files written besides.
struct Asked {
    const CompareOutput* printed = nullptr;
    std::vector<std::string> files; // one per row of compareOutputs, "" where not asked for
};

// One of the two, reports or records, compared.
struct Comparison {
    const ReportComparisonModel* reports = nullptr;
    const RecordComparison* records = nullptr;
};

std::string outputText(const CompareOutput& output, const Comparison& comparison) {
    return comparison.reports != nullptr ? output.reports(*comparison.reports)
                                         : output.records(*comparison.records);
}

bool writeFile(const std::string& path, const std::string& text, const char* noun) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        std::fprintf(stderr, "%s:0: expected a writable %s file, found it cannot be written\n",
                     path.c_str(), noun);
        return false;
    }
    return true;
}

void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// Every file is written before anything is printed, and one that cannot be leaves nothing printed.
int give(const Asked& asked, const Comparison& comparison) {
    for (std::size_t i = 0; i < compareOutputCount; ++i) {
        const CompareOutput& output = compareOutputs[i];
        if (!asked.files[i].empty() &&
            !writeFile(asked.files[i], outputText(output, comparison), output.fileNoun)) {
            return 2;
        }
    }
    print(outputText(*asked.printed, comparison));
    return 0;
}

// Sweep records: every one read before anything is printed, as with reports.
int compareSweeps(const std::vector<std::string>& paths, const CompareOptions& options, bool group,
                  const Asked& asked) {
    std::vector<Record> records(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string error;
        if (!loadRecord(paths[i], records[i], error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    }
    const RecordComparison comparison =
        compareRecords(group ? groupedRecords(records) : records, options);
    records.clear();
    Comparison given;
    given.records = &comparison;
    return give(asked, given);
}

// Every report is read before anything is printed: a bad one leaves no partial table. Runs that
// are grouped keep only their figures.
int compareReports(const std::vector<std::string>& paths, bool group, const Asked& asked) {
    std::vector<Report> reports;
    std::vector<Implementation> implementations;
    for (const std::string& path : paths) {
        Report report;
        std::string error;
        if (!loadReport(path, report, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        if (group) {
            addRun(implementations, report);
        } else {
            reports.push_back(std::move(report));
        }
    }
    const std::vector<Series> series =
        group ? seriesOfImplementations(implementations) : seriesOfReports(reports);
    const ReportComparisonModel model = {reports, series, group};
    Comparison given;
    given.reports = &model;
    return give(asked, given);
}

// What the command line holds: the outputs asked for and the files compared, with the options of
// sweep records.
struct CommandLine {
    bool group = false;
    Asked asked;
    std::vector<CLI::Option*> flags; // the printed outputs' flags, by row of compareOutputs
    std::vector<std::string> paths;
    std::string filter;
    double threshold = 0.0;
    std::string sort;
};

// The outputs printed, one flag each, no two together.
void addPrintedFlags(CLI::App& app, CommandLine& line) {
    for (std::size_t i = 0; i < compareOutputCount; ++i) {
        const CompareOutput& output = compareOutputs[i];
        if (output.option == nullptr || output.fileNoun != nullptr) {
            continue;
        }
        line.flags[i] = app.add_flag(output.option, output.description);
        for (std::size_t j = 0; j < i; ++j) {
            if (line.flags[j] != nullptr) {
                line.flags[i]->excludes(line.flags[j]);
            }
        }
    }
}

// The options of sweep records and the files compared.
void addRecordOptions(CLI::App& app, CommandLine& line) {
    app.add_option("--filter", line.filter,
                   "sweep records: only the cases whose KEY is VALUE, such as "
                   "source=fbo,method=sync (keys: " +
                       std::string(filterKeys) + ")")
        ->type_name("KEY=VALUE,...");
    app.add_option("--threshold", line.threshold,
                   "sweep records: hide the cases whose every change is below P %")
        ->type_name("P")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--sort", line.sort, "sweep records: the largest slowdown first")
        ->type_name("change")
        ->check(CLI::IsMember({"change"}));
    app.add_option("REPORT", line.paths,
                   "reports written by kestro-readspeed, or records written by kestro-sweep --json")
        ->required();
}

// The options in the order --help has always listed them: the outputs printed first and the
// files after --group.
void addOptions(CLI::App& app, CommandLine& line) {
    line.asked.files.resize(compareOutputCount);
    line.flags.assign(compareOutputCount, nullptr);
    app.set_version_flag("--version", KESTRO_VERSION);
    // Options are "--name" everywhere; on Windows a report path may start with "/".
    app.allow_windows_style_options(false);
    addPrintedFlags(app, line);
    app.add_flag("--group", line.group,
                 "reports of the same vendor, renderer and version are runs of one "
                 "implementation: one column each, with median, lowest and highest; records of "
                 "the same vendor, renderer, version and platform likewise, their rounds "
                 "gathered");
    for (std::size_t i = 0; i < compareOutputCount; ++i) {
        const CompareOutput& output = compareOutputs[i];
        if (output.fileNoun != nullptr) {
            app.add_option(output.option, line.asked.files[i], output.description)
                ->type_name("FILE");
        }
    }
    addRecordOptions(app, line);
}

// The output printed: the one whose flag was given, otherwise the first without a flag.
void choosePrinted(CommandLine& line) {
    for (std::size_t i = 0; i < compareOutputCount; ++i) {
        const bool chosen = line.flags[i] != nullptr && line.flags[i]->count() > 0;
        const bool byDefault = compareOutputs[i].option == nullptr && line.asked.printed == nullptr;
        line.asked.printed = chosen || byDefault ? &compareOutputs[i] : line.asked.printed;
    }
}

// The records, or the reports, compared. A file's first bytes tell a record (JSON) from a report;
// the two do not mix.
int compareFiles(const CommandLine& line) {
    const std::vector<std::string>& paths = line.paths;
    std::size_t report = paths.size();
    std::size_t record = paths.size();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const FileKind kind = fileKind(paths[i]);
        report = kind == fileReport && report == paths.size() ? i : report;
        record = kind == fileRecord && record == paths.size() ? i : record;
    }
    if (report < paths.size() && record < paths.size()) {
        std::fprintf(stderr,
                     "kestro-compare: %s is a report and %s a sweep record; compare reports with "
                     "reports and records with records\n",
                     paths[report].c_str(), paths[record].c_str());
        return 2;
    }
    if (record < paths.size()) {
        CompareOptions options;
        std::string error;
        if (!line.filter.empty() && !parseFilter(line.filter, options.filter, error)) {
            std::fprintf(stderr, "kestro-compare: %s\n", error.c_str());
            return 2;
        }
        options.thresholdPercent = line.threshold;
        options.sortByChange = line.sort == "change";
        return compareSweeps(paths, options, line.group, line.asked);
    }
    if (!line.filter.empty() || line.threshold > 0.0 || !line.sort.empty()) {
        std::fprintf(stderr,
                     "kestro-compare: --filter, --threshold and --sort take sweep records, not "
                     "reports\n");
        return 2;
    }
    return compareReports(paths, line.group, line.asked);
}

} // namespace

int main(int argc, char** argv) { // NOLINT(bugprone-exception-escape)
    CLI::App app("Puts reports of the Kestro read speed benchmark, or records of its sweep, side "
                 "by side.",
                 "kestro-compare");
    CommandLine line;
    addOptions(app, line);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "kestro-compare: %s (see --help)\n", e.what());
        return 2;
    }
    choosePrinted(line);
    return compareFiles(line);
}
