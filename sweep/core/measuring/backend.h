// What a graphics API gives the sweep to measure with: its context made ready, each case measured
// alone or side by side with another, and its window system's errors.
#pragma once

#include "sweep/core/measuring/duel.h"
#include "sweep/core/measuring/results.h"

#include <string>

struct SweepBackend {
    const char* api; // as the record names it
    // Once the context is current: the state every case shares, the preferred pair; from then on
    // the window system's errors are kept for takeError instead of ending the program.
    void (*prepare)();
    // One run of a case: made, warmed up, timed, released; its first also checks a whole frame and
    // sets the status. `twin`: the run is the A/A control's second; `block`: its duel (0: none).
    void (*measureRound)(CaseResult& result, int round, const MeasureOptions& options, bool twin,
                         int block);
    // Whether a case can hold its surfaces while another case runs, of this API or another, and
    // what a duel's block does around the slices for this API's side of it: the core runs the
    // slices, so that an OpenGL case and a Vulkan case duel side by side too.
    bool (*canRunBeside)(const Case& c);
    const DuelRuns* duelRuns;
    // The window system's first error since the last call, "" when none.
    std::string (*takeError)();
    // At the end: what was kept from case to case.
    void (*release)();
};
