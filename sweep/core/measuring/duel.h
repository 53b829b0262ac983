// A block's slices, whatever API runs them: several cases held at once, timed in turns of whole
// frames in a random order and then its reverse, repeated, so that what the machine does over the
// block weighs on every pair alike.
#pragma once

#include "sweep/core/measuring/results.h"

#include <cstdint>
#include <string>
#include <vector>

// One side of a block: a case's run, made and warmed up by the driver.
struct DuelSide {
    void* run;
    double perFrame; // seconds a frame took in its warm-up
    // Seconds one copy of its frame's bytes takes at memcpy's rate (0: not known): about what a
    // slice spends taking the caches back from the side before it.
    double copySeconds = 0.0;
    // Binds its surfaces again after another side's slice; null where nothing is bound.
    void (*activate)(void* run);
    void (*frame)(void* run);  // one frame, drawn and read
    void (*finish)(void* run); // the slice's reads finished within it, not left to the next's
    double (*takeBlocked)(void* run);  // the CPU time blocked in the API since the last call
    std::string (*problem)(void* run); // what failed during the slice, or ""
};

// The order of a block's slices: for `sides` sides each with `slices` slices (even), passes of a
// random order of the sides and then its reverse, a fresh order each pass, drawn from `order`.
// Two sides of the block, A and B, come as often A before B as B before A, and at the same mean
// place: a steady change of the machine's pace cancels for every pair, as it does in ABBA.
std::vector<int> sliceOrder(int sides, int slices, std::uint64_t order);

// Runs the slices in sliceOrder's order, as many for every side; each side's figures for its
// block are the mean of its slices. False when a side failed: `failed` is its index and `why` what
// its problem said.
bool runBlockSlices(const std::vector<DuelSide>& sides, const MeasureOptions& options,
                    std::uint64_t order, std::vector<RunFigures>& figures, int& failed,
                    std::string& why);
