// The GL side of one case: its source and method, the timed reads and the checks of the reads.
#pragma once

#include "sweep/grid.h"

#include <cstddef>
#include <string>
#include <vector>

enum Status { statusGood, statusWrong, statusUndefined, statusUnsupported };
extern const char* const statusNames[];

struct CaseResult {
    Case c;
    Status status = statusGood;
    std::string detail; // why unsupported, wrong or undefined
    // One entry per repeat.
    std::vector<double> secondsPerRead;
    std::vector<long long> reads;
    std::vector<double> blockedPerRead; // seconds the CPU spent inside the read's GL calls
    double memcpyBytesPerSecond = 0.0;  // the median memcpy rate for the case's byte count
};

struct MeasureOptions {
    double seconds = 0.1; // timed reads per repeat
    int repeat = 3;
};

// Once the window exists: state every case shares, entry points, the preferred pair.
void prepareSweep();
// Runs one case: warm-up, `repeat` timed runs, then a checked frame outside the timing.
CaseResult runCase(const Case& c, const MeasureOptions& options);
// memcpy's rate in bytes per second for `bytes` (median of `repeat` runs), measured once per
// byte count.
double memcpyRate(std::size_t bytes, const MeasureOptions& options);
// The side the window needs for the window-source cases of a grid.
void windowSizeFor(const std::vector<Case>& cases, int& width, int& height);
// Seconds since some fixed moment, from a steady clock.
double clockSeconds();
