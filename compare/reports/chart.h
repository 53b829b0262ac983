// The comparison as an SVG bar chart of the Mpix/s figures.
#pragma once

#include "compare/reports/series.h"

#include <string>
#include <vector>

// Grouped by measurement, one bar per series in its legend colour; a series of several runs
// shows its median with a whisker from the lowest to the highest run. The chart widens with
// the number of bars, so that none is narrower than `minBarWidth` pixels.
std::string comparisonSvg(const std::vector<Series>& series);

const int minBarWidth = 14;
