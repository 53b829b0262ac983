// What the sweep prints and writes: header, case lines, progress, the answer with its fits, CSV,
// SVG and the JSON record.
#pragma once

#include "stats/stats.h"
#include "sweep/core/deciding/answer.h"
#include "sweep/core/running/environment.h"
#include "sweep/core/measuring/results.h"
#include "sweeprecord/sweeprecord.h"

#include <string>
#include <vector>

// Whether the case has run at least once or was found unable to: cases still waiting for their
// first round are in no output.
bool hasRun(const CaseResult& result);

// A case's figures from its rounds.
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
// "round 4, case 3 of 23 in play, about 95 s left"
std::string progressText(int round, int done, int inPlay, double secondsLeft);

// A path: the cases of one source, format, type, method and load over the sizes.
struct PathFit {
    std::string label;
    int bytesPerPixel = 0;
    LineFit fit;                       // seconds per read against pixels
    std::vector<double> sides, mpix;   // square sizes and their median Mpix/s, by size
    double memcpyBytesPerSecond = 0.0; // at the largest size
};
// Paths measured and checked at four sizes or more, in the order they were first run: the record
// owner's fits (pathFitsOf), which the record holds too.
std::vector<PathFit> pathFits(const std::vector<CaseResult>& results);

// The answer: for whole-frame throughput (the largest size), the lowest time per 256 x 256 read
// and the least CPU time blocked per frame, the fastest checked case with those tied to it,
// whether that is settled and the A/A band; then the fits.
// For the user's frame (--for) it opens with a verdict line for each image: the path, its time a
// frame with an interval, the CPU time it blocks and the frames a second it sustains, and with
// `fps` the time to spare or the shortfall at that rate.
std::string answerText(const std::vector<CaseResult>& results,
                       const std::vector<QuestionAnswer>& answers, int roundsRun, double fps = 0.0);

// One row per case and round (a case without figures: one row, round 0), with a header line.
extern const char* const csvHeader;
std::string csvText(const std::vector<CaseResult>& results);
// A case's rows of it ("" for a case that has not run), as csvText writes them.
std::string csvRows(const CaseResult& result);
// Mpix/s against the rectangle's side, both logarithmic, a panel per load: the answer's paths
// strong and labelled, the others thin.
std::string sweepSvg(const std::vector<CaseResult>& results,
                     const std::vector<QuestionAnswer>& answers, const Environment& environment);
// A case as the record holds it.
RecordCase recordCaseOf(const CaseResult& result);
// The JSON record: environment, cases with their figures per round, the A/A band, answer,
// effects and fits, written by the record's owner (sweeprecord/).
std::string recordJson(const std::vector<CaseResult>& results,
                       const std::vector<QuestionAnswer>& answers, const Environment& environment,
                       int roundsRun);
// The record in pieces, so that a case's run rewrites only its own: a case's object in the
// record's list ("" for a case that has not run), and the record around the objects of the cases,
// one for each result, in the results' order.
std::string recordCaseText(const CaseResult& result);
std::string recordJson(const std::vector<CaseResult>& results,
                       const std::vector<QuestionAnswer>& answers, const Environment& environment,
                       int roundsRun, const std::vector<std::string>& caseTexts);

// "back RGBA/UNSIGNED_BYTE sync draw": a case's path, without its size.
std::string pathLabel(const Case& c);
