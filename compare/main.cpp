// kestro-compare: puts benchmark reports side by side as a table, Markdown, CSV or bar chart.
#include "compare/chart.h"
#include "compare/csv.h"
#include "compare/reader.h"
#include "compare/series.h"
#include "compare/table.h"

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
int main(int argc, char** argv) { // NOLINT(bugprone-exception-escape)
    CLI::App app("Puts reports of the Kestro read speed benchmark side by side.", "kestro-compare");
    bool csv = false;
    bool markdown = false;
    bool group = false;
    std::string svgPath;
    std::vector<std::string> paths;
    app.set_version_flag("--version", KESTRO_VERSION);
    // Options are "--name" everywhere; on Windows a report path may start with "/".
    app.allow_windows_style_options(false);
    CLI::Option* csvOption = app.add_flag("--csv", csv, "CSV instead of a table");
    app.add_flag("--markdown", markdown, "the table as a GitHub-flavoured Markdown table")
        ->excludes(csvOption);
    app.add_flag("--group", group,
                 "reports of the same vendor, renderer and version are runs of one "
                 "implementation: one column each, with median, lowest and highest");
    app.add_option("--svg", svgPath, "also write a bar chart of the Mpix/s figures to FILE")
        ->type_name("FILE");
    app.add_option("REPORT", paths, "reports written by kestro-readspeed")->required();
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
    if (!svgPath.empty()) {
        std::ofstream out(svgPath, std::ios::binary);
        out << comparisonSvg(series);
        if (!out) {
            std::fprintf(stderr,
                         "%s:0: expected a writable chart file, found it cannot be written\n",
                         svgPath.c_str());
            return 2;
        }
    }
    std::string text;
    if (csv) {
        text = group ? groupedCsv(series) : comparisonCsv(reports);
    } else {
        text = markdown ? comparisonMarkdown(series) : comparisonTable(series);
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
