// Text as every program writes it: CSV fields and XML text escaped the same way, 8-bit text as
// UTF-8, figures, and tables for the terminal and Markdown.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A CSV field as RFC 4180 has it: quoted, with its quotes doubled, when it holds a comma, a
// quote, CR or LF; as it is otherwise.
std::string csvField(const std::string& text);

// UTF-8 text for XML content and attribute values: `&`, `<`, `>` and `"` escaped, and the
// characters XML 1.0 does not allow (C0 controls other than tab, LF and CR; U+FFFE and U+FFFF,
// which are valid UTF-8) replaced by U+FFFD.
std::string xmlText(const std::string& text);

// 8-bit text as UTF-8: valid UTF-8 passes unchanged, anything else is read as Windows-1252.
std::string utf8Text(const std::string& text);

// A figure as the comparison's outputs write it: `format` is one printf conversion of a double.
std::string numberText(const char* format, double value);

// A figure with three significant digits or more, without a long tail of decimals: no decimal
// from 100, one from 10, two below. Two rules below 0.01, each pinned by what users have read:
// fixedFigure keeps two decimals ("0.00"), as the sweep's case lines and answer print times,
// rates and frames, and writes a negative figure as the positive one's with a minus;
// significantFigure gives two significant digits ("0.0012"), as kestro-compare's tables of
// records print medians and fits, whose fixed cost can be a few nanoseconds.
std::string fixedFigure(double value);
std::string significantFigure(double value);

// A figure in the comparisons' CSV files: six significant digits, as a report gives its figures.
std::string csvFigure(double value);

// Labels that tell apart what would look alike: for each key, whether another one is the same
// (those want a note beside their label); and a label with its note in brackets, or alone
// without one: "llvmpipe, 4.5 (run2.txt)".
std::vector<bool> sharedKeys(const std::vector<std::string>& keys);
std::string notedLabel(const std::string& label, const std::string& note);

// Rows of cells, laid out as every comparison lays them out: for the terminal, each column as
// wide as its widest cell and three spaces apart; as Markdown, the first row the heading, the first
// column left-aligned and the others right-aligned, with Markdown's characters escaped.
using TableRows = std::vector<std::vector<std::string>>;
std::string plainTable(const TableRows& rows);
std::string markdownTable(const TableRows& rows);

// Columns a terminal gives UTF-8 text: wide East Asian characters take two, combining marks none.
std::size_t displayWidth(const std::string& text);
