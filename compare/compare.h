// Reading benchmark reports and putting several side by side: table, CSV and bar chart.
#pragma once

#include <string>
#include <vector>

// Back buffer RGB, RGBA, BGR, BGRA, then the same from the front buffer.
const int measurementCount = 8;

struct Measurement {
    bool present = false;   // the report holds a result line for it
    double mpix = 0.0;      // Mpix/s
    double mb = 0.0;        // MB/s
    unsigned int error = 0; // the GL error written ahead of it, or 0
};

struct Report {
    std::string file;
    std::string vendor, version, renderer;
    Measurement measurements[measurementCount];
};

// Reports are a few kilobytes; anything larger is refused unread.
const long maxReportBytes = 1024 * 1024;

// Reads a report as the benchmark writes it, whole or ended early. On failure returns false and
// sets `error` to "FILE:LINE: what was expected, and what was found".
bool parseReport(const std::string& file, const std::string& text, Report& report,
                 std::string& error);
// Loads and parses a file, refusing a missing, unreadable, empty or oversized one.
bool loadReport(const std::string& path, Report& report, std::string& error);

// "back RGB" .. "front BGRA".
std::string measurementName(int index);
// What names each report in headings and legends: renderer and version, with the file name
// where two reports would otherwise look the same.
std::vector<std::string> reportLabels(const std::vector<Report>& reports);

std::string comparisonTable(const std::vector<Report>& reports);
std::string comparisonCsv(const std::vector<Report>& reports);
std::string comparisonSvg(const std::vector<Report>& reports);
