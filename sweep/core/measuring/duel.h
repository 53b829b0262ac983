// A duel's slices, whatever API runs them: two cases held at once, timed in turns of whole frames
// in the order ABBA repeated, so that what the machine does over the block weighs on both alike.
#pragma once

#include "sweep/core/measuring/results.h"

#include <string>

// One side of a duel: a case's run, made and warmed up by the driver.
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
