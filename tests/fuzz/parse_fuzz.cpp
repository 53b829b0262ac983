// libFuzzer target: any bytes given to the report reader and to the sweep record reader and,
// when either accepts them, to every output of its comparison: tables, Markdown, CSV and charts,
// single and grouped, two records and three, filtered, thresholded and sorted. It must neither
// crash nor hang, a refusal is one line naming the file, and every output is UTF-8 whatever bytes
// the file held.
#include "compare/reports/chart.h"
#include "compare/reports/csv.h"
#include "compare/reports/reader.h"
#include "compare/reports/series.h"
#include "compare/reports/table.h"
#include "compare/sweeps/sweepcompare.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

static void requireUtf8(const std::string& text) {
    if (utf8Text(text) != text) {
        std::abort();
    }
}

static void requireOneLine(const std::string& error, const char* file) {
    if (error.rfind(std::string(file) + ":", 0) != 0 || error.find('\n') != std::string::npos) {
        std::abort();
    }
}

static void compareReports(const std::string& text) {
    Report report;
    std::string error;
    if (!parseReport("fuzz.txt", text, report, error)) {
        requireOneLine(error, "fuzz.txt");
        return;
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
}

// The record changed so that a comparison with it has something to show: every other case
// slower and its status moved on, every third one gone.
static Record variantOf(const Record& record) {
    Record variant = record;
    variant.file = "variant.json";
    variant.cases.clear();
    for (std::size_t i = 0; i < record.cases.size(); ++i) {
        RecordCase c = record.cases[i];
        if (i % 3 == 2) {
            continue;
        }
        if (i % 2 == 1) {
            for (double& x : c.mpix) {
                x /= 2.0;
            }
            c.status = (c.status + 1) % recordStatusCount;
        }
        variant.cases.push_back(c);
    }
    return variant;
}

static void compareRecordsOf(const std::string& text) {
    Record record;
    std::string error;
    if (!parseRecord("fuzz.json", text, record, error)) {
        requireOneLine(error, "fuzz.json");
        return;
    }
    CompareOptions chosen;
    if (!parseFilter("source=back,method=sync,method=pbo,status=ok", chosen.filter, error)) {
        std::abort();
    }
    chosen.thresholdPercent = 10.0;
    chosen.sortByChange = true;
    const Record variant = variantOf(record);
    for (const std::vector<Record>& records :
         {std::vector<Record>{record}, std::vector<Record>{record, variant},
          std::vector<Record>{variant, record, variant}}) {
        for (const CompareOptions& options : {CompareOptions(), chosen}) {
            const RecordComparison comparison = compareRecords(records, options);
            requireUtf8(recordsTable(comparison));
            requireUtf8(recordsMarkdown(comparison));
            requireUtf8(recordsCsv(comparison));
            requireUtf8(recordsSvg(comparison));
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    compareReports(text);
    compareRecordsOf(text);
    return 0;
}
