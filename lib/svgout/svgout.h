// SVG as every chart writes it: the document, its elements with their attributes and text
// escaped, the coordinates' numbers, the palette the charts' lines, bars and marks take, and the
// axes' ticks (ticks.cpp).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// An element's attributes in the order written: name and value, the value escaped as XML.
using SvgAttributes = std::vector<std::pair<const char*, std::string>>;

// A coordinate or a length with one decimal: "70.0".
std::string svgNumber(double value);

// The document's first line, `<svg xmlns="..." ATTRIBUTES>`, and its last.
std::string svgStart(const SvgAttributes& attributes);
std::string svgEnd();
// An element without content on a line of its own: `<NAME ATTRIBUTES/>`.
std::string svgEmpty(const char* name, const SvgAttributes& attributes);
// An element around text, escaped, on a line of its own: `<NAME ATTRIBUTES>TEXT</NAME>`.
std::string svgText(const char* name, const SvgAttributes& attributes, const std::string& text);
// An element around markup already written, such as a title: `<NAME ATTRIBUTES>MARKUP</NAME>`.
std::string svgAround(const char* name, const SvgAttributes& attributes, const std::string& markup);
// An element that holds lines of others, such as a group: its start and its end, each a line.
std::string svgOpen(const char* name, const SvgAttributes& attributes);
std::string svgClose(const char* name);
// The tooltip of the element it stands in: `<title>TEXT</title>`, escaped.
std::string svgTitle(const std::string& text);

// Distinct hues, and no grey that antialiased text could also give: `index` cycles through the
// first `cycle` of them. The comparison's bars take all twenty; the sweep's lines and the
// records' marks cycle through the first ten, as they always have (the sweep's chart tells lines
// past ten apart by their dashes).
const std::size_t svgPaletteSize = 20;
const std::size_t svgLineColours = 10;
const char* svgColour(std::size_t index, std::size_t cycle = svgPaletteSize);

// An axis' ticks, one rule for every chart: of the candidates, taken in order of preference, each
// that the axis shows (every one where `shows` is null) and whose place on it (`place`, in
// pixels) stands at least `gap` from every tick kept before it. The chart gives its own
// candidates: round values, the sizes measured, the ratios a reader knows.
std::vector<double> svgTicks(const std::vector<double>& candidates, double gap,
                             const std::function<double(double)>& place,
                             const std::function<bool(double)>& shows = nullptr);
// The round values, 1, 2 and 5 times each power of ten from 10^lowest to 10^highest (whole
// powers), smallest first.
std::vector<double> svgRoundValues(double lowest, double highest);
// The least round value at or above `least`: the step of an axis that starts at zero.
double svgRoundStep(double least);
