// The comparison as a table for the terminal, or as a Markdown table for issue trackers and forums.
#pragma once

#include "compare/reports/series.h"
#include "textout/textout.h"

#include <string>
#include <vector>

// Up to this many series stand side by side, one column each; more turn the table, one row each.
const std::size_t maxColumns = 4;

std::string comparisonTable(const std::vector<Series>& series);
std::string comparisonMarkdown(const std::vector<Series>& series);
