// kestro-compare: puts benchmark reports side by side as a table, CSV or bar chart.
#include "compare/compare.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

static int usage() {
    std::fprintf(stderr, "usage: kestro-compare [--csv] [--svg FILE] REPORT...\n");
    return 2;
}

int main(int argc, char** argv) {
    bool csv = false;
    std::string svgPath;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--csv") == 0) {
            csv = true;
        } else if (std::strcmp(argv[i], "--svg") == 0 && i + 1 < argc) {
            svgPath = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage();
        } else {
            paths.emplace_back(argv[i]);
        }
    }
    if (paths.empty()) {
        return usage();
    }
    // Every report is read before anything is printed: a bad one leaves no partial table.
    std::vector<Report> reports(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string error;
        if (!loadReport(paths[i], reports[i], error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    }
    if (!svgPath.empty()) {
        std::ofstream out(svgPath, std::ios::binary);
        out << comparisonSvg(reports);
        if (!out) {
            std::fprintf(stderr,
                         "%s:0: expected a writable chart file, found it cannot be written\n",
                         svgPath.c_str());
            return 2;
        }
    }
    const std::string text = csv ? comparisonCsv(reports) : comparisonTable(reports);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
