// Reading benchmark reports: the measurements they hold, whole or ended early.
#pragma once

#include "textout/textout.h"

#include <string>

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
    // UTF-8, whatever the report's own encoding; an empty one reads "(empty vendor)" and so on.
    std::string vendor, version, renderer;
    Measurement measurements[measurementCount];
};

// Reports are a few kilobytes; anything larger is refused unread.
const long maxReportBytes = 1024L * 1024;

// Reads a report as the benchmark writes it, whole or ended early. On failure returns false and
// sets `error` to "FILE:LINE: what was expected, and what was found".
bool parseReport(const std::string& file, const std::string& text, Report& report,
                 std::string& error);
// Loads and parses a file, refusing a missing, unreadable, empty or oversized one.
bool loadReport(const std::string& path, Report& report, std::string& error);

// "back" or "front", and "RGB" .. "BGRA", of a measurement; "back RGB" .. "front BGRA".
const char* bufferName(int index);
const char* formatName(int index);
std::string measurementName(int index);
