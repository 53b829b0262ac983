// The comparison as a table for the terminal, or as a Markdown table for issue trackers and forums.
#pragma once

#include "compare/series.h"

#include <string>
#include <vector>

// Up to this many series stand side by side, one column each; more turn the table, one row each.
const std::size_t maxColumns = 4;

std::string comparisonTable(const std::vector<Series>& series);
std::string comparisonMarkdown(const std::vector<Series>& series);

// Rows of cells, laid out as every comparison lays them out: for the terminal, each column as
// wide as its widest cell and three spaces apart; as Markdown, the first row the heading, the first
// column left-aligned and the others right-aligned, with Markdown's characters escaped.
using TableRows = std::vector<std::vector<std::string>>;
std::string plainTable(const TableRows& rows);
std::string markdownTable(const TableRows& rows);

// Columns a terminal gives UTF-8 text: wide East Asian characters take two, combining marks none.
std::size_t displayWidth(const std::string& text);
