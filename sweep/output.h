// What the sweep prints and writes: case lines, progress, the answer with its fits, CSV, SVG.
#pragma once

#include "sweep/measure.h"
#include "sweep/stats.h"

#include <string>
#include <vector>

// A case's figures from its repeats.
struct Figures {
    Spread microsPerRead;
    Spread mpix;               // millions of pixels a second
    Spread mb;                 // millions of client bytes a second
    Spread blockedMicros;      // CPU time inside the read's GL calls, per frame
    double blockedShare = 0.0; // of the whole frame (draw and copy included), median
    double memcpyShare = 0.0;  // the median MB/s over memcpy's for the same bytes
};
Figures figuresOf(const CaseResult& result);

// One line per case, the columns aligned from case to case.
std::string caseLine(const CaseResult& result);
// "case 3 of 120, about 95 s left"
std::string progressText(int done, int total, double secondsLeft);

// A path: the cases of one source, format, type, method and load over the sizes.
struct PathFit {
    std::string label;
    int bytesPerPixel = 0;
    LineFit fit;                       // seconds per read against pixels
    std::vector<double> sides, mpix;   // square sizes and their median Mpix/s, by size
    double memcpyBytesPerSecond = 0.0; // at the largest size
};
// Paths measured and checked at four sizes or more, in the order they were first run.
std::vector<PathFit> pathFits(const std::vector<CaseResult>& results);

// The answer: for whole-frame throughput (the largest size), the lowest time per 256 x 256 read
// and the least CPU time blocked per frame, the fastest checked case with those tied to it; then
// the fits.
std::string answerText(const std::vector<CaseResult>& results);

// One row per case and repeat (a case without figures: one row, repeat 0), with a header line.
extern const char* const csvHeader;
std::string csvText(const std::vector<CaseResult>& results);
// Mpix/s against the rectangle's side, both logarithmic, one line per path.
std::string sweepSvg(const std::vector<CaseResult>& results);

// Whether standard error is a terminal, where progress is one updating line.
bool errorsAreTerminal();
