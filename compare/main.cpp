// kestro-compare: puts benchmark reports, or sweep records, side by side as a table, Markdown, CSV
// or chart.
#include "compare/outputs.h"
#include "compare/reader.h"
#include "compare/series.h"
#include "sweepcompare/sweepcompare.h"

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

} // namespace

int main(int argc, char** argv) { // NOLINT(bugprone-exception-escape)
    CLI::App app("Puts reports of the Kestro read speed benchmark, or records of its sweep, side "
                 "by side.",
                 "kestro-compare");
    bool group = false;
    Asked asked;
    asked.files.resize(compareOutputCount);
    std::vector<CLI::Option*> flags(compareOutputCount, nullptr);
    std::vector<std::string> paths;
    std::string filter;
    double threshold = 0.0;
    std::string sort;
    app.set_version_flag("--version", KESTRO_VERSION);
    // Options are "--name" everywhere; on Windows a report path may start with "/".
    app.allow_windows_style_options(false);
    // The outputs printed first and the files after --group, as --help has always listed them.
    for (std::size_t i = 0; i < compareOutputCount; ++i) {
        const CompareOutput& output = compareOutputs[i];
        if (output.option == nullptr || output.fileNoun != nullptr) {
            continue;
        }
        flags[i] = app.add_flag(output.option, output.description);
        for (std::size_t j = 0; j < i; ++j) {
            if (flags[j] != nullptr) {
                flags[i]->excludes(flags[j]);
            }
        }
    }
    app.add_flag("--group", group,
                 "reports of the same vendor, renderer and version are runs of one "
                 "implementation: one column each, with median, lowest and highest; records of "
                 "the same vendor, renderer, version and platform likewise, their rounds "
                 "gathered");
    for (std::size_t i = 0; i < compareOutputCount; ++i) {
        const CompareOutput& output = compareOutputs[i];
        if (output.fileNoun != nullptr) {
            app.add_option(output.option, asked.files[i], output.description)->type_name("FILE");
        }
    }
    app.add_option("--filter", filter,
                   "sweep records: only the cases whose KEY is VALUE, such as "
                   "source=fbo,method=sync (keys: " +
                       std::string(filterKeys) + ")")
        ->type_name("KEY=VALUE,...");
    app.add_option("--threshold", threshold,
                   "sweep records: hide the cases whose every change is below P %")
        ->type_name("P")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--sort", sort, "sweep records: the largest slowdown first")
        ->type_name("change")
        ->check(CLI::IsMember({"change"}));
    app.add_option("REPORT", paths,
                   "reports written by kestro-readspeed, or records written by kestro-sweep --json")
        ->required();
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
    for (std::size_t i = 0; i < compareOutputCount; ++i) {
        const bool chosen = flags[i] != nullptr && flags[i]->count() > 0;
        const bool byDefault = compareOutputs[i].option == nullptr && asked.printed == nullptr;
        asked.printed = chosen || byDefault ? &compareOutputs[i] : asked.printed;
    }

    // A file's first bytes tell a record (JSON) from a report; the two do not mix.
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
    const bool sweepOnly = !filter.empty() || threshold > 0.0 || !sort.empty();
    if (record < paths.size()) {
        CompareOptions options;
        std::string error;
        if (!filter.empty() && !parseFilter(filter, options.filter, error)) {
            std::fprintf(stderr, "kestro-compare: %s\n", error.c_str());
            return 2;
        }
        options.thresholdPercent = threshold;
        options.sortByChange = sort == "change";
        return compareSweeps(paths, options, group, asked);
    }
    if (sweepOnly) {
        std::fprintf(stderr,
                     "kestro-compare: --filter, --threshold and --sort take sweep records, not "
                     "reports\n");
        return 2;
    }

    // Every report is read before anything is printed: a bad one leaves no partial table. Runs
    // that are grouped keep only their figures.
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
