// A duel's slices, whatever API runs them: two cases held at once, timed in turns of whole frames
// in the order ABBA repeated, so that what the machine does over the block weighs on both alike.
#pragma once

#include "sweep/core/measuring/results.h"

#include <string>

// One side of a duel: a case's run, made and warmed up by its backend.
struct DuelSide {
    void* run;
    double perFrame; // seconds a frame took in its warm-up
    // Binds its surfaces again after the other side's slice; null where nothing is bound.
    void (*activate)(void* run);
    void (*frame)(void* run);  // one frame, drawn and read
    void (*finish)(void* run); // the slice's reads finished within it, not left to the other's
    double (*takeBlocked)(void* run);  // the CPU time blocked in the API since the last call
    std::string (*problem)(void* run); // what failed during the slice, or ""
};

// Runs the slices, the first side first; each side's figures for its block are the lower quartile
// of its slices. False when a side failed: `failed` is its index and `why` what its problem said.
bool runDuelSlices(const DuelSide sides[2], const MeasureOptions& options, RunFigures figures[2],
                   int& failed, std::string& why);

// What a backend does around the slices, for side `k` (0 or 1) of a duel: makes the case's run and
// warms it up, its time a frame in `perFrame` (a case that cannot run gets its status; its run is
// released all the same); the run as a side; its status after the block; its release; and what
// the end of any run does to a result.
struct DuelRuns {
    void (*make)(int k, CaseResult& result, const MeasureOptions& options, double& perFrame);
    DuelSide (*side)(int k, double perFrame);
    void (*judge)(int k, CaseResult& result);
    void (*release)(int k);
    void (*afterRun)(CaseResult& result, const MeasureOptions& options);
};

// A duel's block of `a` and `b` (the same case: the A/A control, whose second runs are the twin's),
// each made by its own API's runs: both made and warmed up, the one that runs first made first
// (`aFirst`: a), so that neither takes the same memory in every block; the slices; each case's
// figures kept with `block`; both released.
void measureDuelWith(const DuelRuns& aRuns, const DuelRuns& bRuns, CaseResult& a, CaseResult& b,
                     int round, const MeasureOptions& options, int block, bool aFirst);
