// Headless Chromium on a chart the programs draw: where it lays the chart's texts out.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Chromium without a window, a GPU or the network; the caller adds its profile and what to do.
extern const char* const headlessChromium;

// What Chromium made of an SVG's texts in a page: how many there are, how many pairs of them
// overlap, and how many reach outside the chart.
struct ChartTexts {
    int texts = 0;
    int overlaps = -1;
    int outside = -1;
};

// Lays `svg` out in a page of its own in `dir` by `chromium` (a command line that ends in a
// space, headlessChromium and the caller's options) and counts its texts; fails where Chromium
// did not run or the page did not say what it found.
::testing::AssertionResult layOutChartTexts(const std::string& svg, const std::string& dir,
                                            const std::string& chromium, ChartTexts& found);
