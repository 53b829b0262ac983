// What one column (or, turned, one row) of a comparison shows: a single report, or all the runs
// of one implementation with their median, lowest and highest figures.
#pragma once

#include "compare/reports/reader.h"

#include <string>
#include <vector>

// One measurement over the runs of a series.
struct Figure {
    int runs = 0;        // runs that hold a figure for it with no error line
    double median = 0.0; // Mpix/s over those runs; the mean of the middle two for an even count
    double min = 0.0;    // the lowest and highest of them
    double max = 0.0;
    unsigned int error = 0; // an error a run wrote ahead of it, or 0
};

struct Series {
    std::string vendor, renderer, version;
    std::string label; // renderer and version, and `note` where two series would look the same
    std::string note;  // the file name where needed, or "3 runs" for a group
    bool grouped = false;
    int runs = 0;
    Figure figures[measurementCount];
};

// Runs of one implementation gathered report by report, keeping their figures only.
struct Implementation {
    std::string vendor, renderer, version;
    int runs = 0;
    std::vector<double> mpix[measurementCount];
    unsigned int error[measurementCount] = {};
};

// One series per report, in order.
std::vector<Series> seriesOfReports(const std::vector<Report>& reports);
// Adds a report as a run of its implementation (same vendor, renderer and version), new ones in
// order of first appearance.
void addRun(std::vector<Implementation>& implementations, const Report& report);
std::vector<Series> seriesOfImplementations(const std::vector<Implementation>& implementations);

// What a table cell shows of a figure: "ERROR 1280", "-", "310.0", "310.0 (279.7-349.6)", with
// "  x1.08" (its median over `first`'s) when `ratio` is set and there is something to compare.
std::string figureText(const Figure& figure, const Figure& first, bool ratio);
