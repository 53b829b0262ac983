// A duel's slices, whatever API runs them: two cases held at once, timed in turns of whole frames
// in the order ABBA repeated, so that what the machine does over the block weighs on both alike.
#pragma once

#include "sweep/results.h"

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

// A side's figures for its block: the lower quartile of its slices.
struct DuelFigures {
    double secondsPerRead = 0.0;
    double blockedPerRead = 0.0;
    long long reads = 0;
};

// Runs the slices, the first side first. False when a side failed: `failed` is its index and
// `why` what its problem said.
bool runDuelSlices(const DuelSide sides[2], const MeasureOptions& options, DuelFigures figures[2],
                   int& failed, std::string& why);
