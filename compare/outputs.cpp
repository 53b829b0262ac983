// The table of kestro-compare's outputs: a new output is a function for each side (in the file of
// its format) and a row.
#include "compare/outputs.h"

#include "compare/reports/chart.h"
#include "compare/reports/csv.h"
#include "compare/reports/table.h"

namespace {

std::string reportsTable(const ReportComparisonModel& model) {
    return comparisonTable(model.series);
}

std::string reportsMarkdown(const ReportComparisonModel& model) {
    return comparisonMarkdown(model.series);
}

std::string reportsCsv(const ReportComparisonModel& model) {
    return model.grouped ? groupedCsv(model.series) : comparisonCsv(model.reports);
}

std::string reportsSvg(const ReportComparisonModel& model) {
    return comparisonSvg(model.series);
}

} // namespace

const CompareOutput compareOutputs[] = {
    {nullptr, "", nullptr, reportsTable, recordsTable},
    {"--csv", "CSV instead of a table", nullptr, reportsCsv, recordsCsv},
    {"--markdown", "the table as a GitHub-flavoured Markdown table", nullptr, reportsMarkdown,
     recordsMarkdown},
    {"--svg", "also write a bar chart of the Mpix/s figures to FILE", "chart", reportsSvg,
     recordsSvg},
};

const std::size_t compareOutputCount = sizeof(compareOutputs) / sizeof(compareOutputs[0]);
