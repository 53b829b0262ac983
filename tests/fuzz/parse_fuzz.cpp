// libFuzzer target: any bytes given to the report reader and, when it accepts them, to the table,
// CSV and chart. It must neither crash nor hang, and a refusal is one line naming the file.
#include "compare/compare.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Report report;
    std::string error;
    if (parseReport("fuzz.txt", text, report, error)) {
        const std::vector<Report> reports{report, report};
        comparisonTable(reports);
        comparisonCsv(reports);
        comparisonSvg(reports);
    } else if (error.rfind("fuzz.txt:", 0) != 0 || error.find('\n') != std::string::npos) {
        std::abort();
    }
    return 0;
}
