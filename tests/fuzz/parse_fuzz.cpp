// libFuzzer target: any bytes given to the report reader and, when it accepts them, to the tables,
// Markdown, CSV and chart, single and grouped. It must neither crash nor hang, a refusal is one
// line naming the file, and every output is UTF-8 whatever bytes the report held.
#include "compare/chart.h"
#include "compare/csv.h"
#include "compare/reader.h"
#include "compare/series.h"
#include "compare/table.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

static void requireUtf8(const std::string& text) {
    if (utf8Text(text) != text) {
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Report report;
    std::string error;
    if (!parseReport("fuzz.txt", text, report, error)) {
        if (error.rfind("fuzz.txt:", 0) != 0 || error.find('\n') != std::string::npos) {
            std::abort();
        }
        return 0;
    }
    const std::vector<Report> reports{report, report};
    std::vector<Implementation> implementations;
    addRun(implementations, report);
    addRun(implementations, report);
    // Five single reports turn the table.
    const std::vector<Report> many(maxColumns + 1, report);
    for (const std::vector<Series>& series :
         {seriesOfReports(reports), seriesOfImplementations(implementations),
          seriesOfReports(many)}) {
        requireUtf8(comparisonTable(series));
        requireUtf8(comparisonMarkdown(series));
        requireUtf8(comparisonSvg(series));
        requireUtf8(groupedCsv(series));
    }
    requireUtf8(comparisonCsv(reports));
    return 0;
}
