// What every output of the sweep shows, computed once a write from the results and the answer:
// each case's labels and figures, the effects, the paths' fits and which of them the answer names.
// The console's text, the CSV, the chart and the record only lay it out.
#pragma once

#include "stats/stats.h"
#include "sweep/core/deciding/answer.h"
#include "sweep/core/deciding/effects.h"
#include "sweep/core/measuring/results.h"
#include "sweep/core/running/environment.h"
#include "sweeprecord/sweeprecord.h"

#include <string>
#include <vector>

// Whether the case has run at least once or was found unable to: cases still waiting for their
// first round are in no output.
bool hasRun(const CaseResult& result);

// "back RGBA/UNSIGNED_BYTE sync draw": a case's path, without its size.
std::string pathLabel(const CaseResult& result);

// A case's figures of each run, in the order of its runs.
struct RoundFigures {
    std::vector<double> micros;        // microseconds a read
    std::vector<double> mpix;          // millions of pixels a second
    std::vector<double> mb;            // millions of client bytes a second
    std::vector<double> blockedMicros; // CPU time inside the read's calls, a read
    std::vector<double> blockedShare;  // of the whole frame (draw and copy included)
    std::vector<double> memcpyShare;   // the MB/s over memcpy's for the same bytes; 0 unmeasured
};
RoundFigures roundFiguresOf(const CaseResult& result);

// A case's figures over its rounds.
struct Figures {
    Spread microsPerRead;
    Spread mpix;               // millions of pixels a second
    Spread mb;                 // millions of client bytes a second
    Spread blockedMicros;      // CPU time inside the read's API calls, per frame
    double blockedShare = 0.0; // of the whole frame (draw and copy included), median
    double memcpyShare = 0.0;  // the median MB/s over memcpy's for the same bytes
};
Figures figuresOf(const CaseResult& result);

// A case as every output shows it.
struct CaseView {
    bool run = false;      // hasRun
    bool measured = false; // has figures of a run at least
    // The console's columns: "back", "RGBA/UNSIGNED_BYTE", "sync", "256x256", "draw".
    std::string source, format, method, size, load;
    bool asynchronous = false; // its method is meant to let the CPU go on
    RoundFigures rounds;
    Figures figures;
    // The figures the answer shows: the median time a read with its interval, the median CPU
    // time blocked, and each question's shown figure (Mpix/s or microseconds) over the rounds.
    double medianSeconds = 0.0;
    Interval secondsInterval;
    double medianBlockedSeconds = 0.0;
    Spread questions[questionCount];
    // The record's view of it: its name and path, status, detail, the figures of each run and
    // the medians of a split read.
    RecordCase record;
};
CaseView caseViewOf(const CaseResult& result);

// A path: the cases of one source, format, type, method and load over the sizes.
struct PathFit {
    std::string label;
    int bytesPerPixel = 0;
    LineFit fit;                       // seconds per read against pixels
    std::vector<double> sides, mpix;   // square sizes and their median Mpix/s, by size
    double memcpyBytesPerSecond = 0.0; // at the largest size
    bool sloped = false;               // the fit's slope is positive: it has a bandwidth
    double megabytesPerSecond = 0.0;   // the bandwidth, 0 unless sloped
    double memcpyPercent = -1.0;       // the bandwidth against memcpy's; negative: none
};
// Paths measured and checked at four sizes or more, in the order they were first run: the record
// owner's fits (pathFitsOf), which the record holds too.
std::vector<PathFit> pathFits(const std::vector<CaseResult>& results);

// One write's model: what it was made from, and all that is shown of it.
struct SweepModel {
    const std::vector<CaseResult>& results;
    const std::vector<QuestionAnswer>& answers;
    const Environment& environment;
    int roundsRun = 0;
    double fps = 0.0;              // --fps; 0 without it
    std::vector<CaseView> cases;   // one for each result, in the results' order
    std::vector<Effect> effects;   // of every factor with two levels measured
    std::vector<RecordFit> fits;   // of the paths at four sizes or more, as the record holds them
    std::vector<PathFit> paths;    // the same fits as the text and the chart show them
    std::vector<bool> pathAnswers; // for each path, whether the answer names it (fastest or tied)
    // The images checked cases hand over that no question compares ("8-bit red").
    std::vector<std::string> imagesNotCompared;
};
SweepModel sweepModelOf(const std::vector<CaseResult>& results,
                        const std::vector<QuestionAnswer>& answers, const Environment& environment,
                        int roundsRun, double fps = 0.0);
