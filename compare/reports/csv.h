// The comparison as CSV, for spreadsheets and scripts.
#pragma once

#include "compare/reports/reader.h"
#include "compare/reports/series.h"

#include <string>
#include <vector>

// One line per report and measurement: its figures as the report gives them.
std::string comparisonCsv(const std::vector<Report>& reports);
// One line per implementation and measurement: median, lowest and highest over its runs.
std::string groupedCsv(const std::vector<Series>& series);
