// What a graphics API gives the sweep: its context made ready, what it says of itself, each case
// measured alone or side by side with another, and its window system's errors.
#pragma once

#include "sweep/results.h"

#include <string>

struct Environment;

struct SweepBackend {
    const char* api; // as the record names it
    // Once the context is current: the state every case shares, the preferred pair; from then on
    // the window system's errors are kept for takeError instead of ending the program.
    void (*prepare)();
    // What the API and its platform say of themselves.
    void (*describe)(Environment& environment);
    // One run of a case: made, warmed up, timed, released; its first also checks a whole frame and
    // sets the status. `twin`: the run is the A/A control's second; `block`: its duel (0: none).
    void (*measureRound)(CaseResult& result, int round, const MeasureOptions& options, bool twin,
                         int block);
    // Whether two cases can hold their surfaces at once, and a duel's block of the two, in
    // slices side by side (`a` and `b` the same case: the A/A control).
    bool (*canRunSideBySide)(const Case& a, const Case& b);
    void (*measureDuel)(CaseResult& a, CaseResult& b, int round, const MeasureOptions& options,
                        int block, bool aFirst);
    // The window system's first error since the last call, "" when none.
    std::string (*takeError)();
    // At the end: what was kept from case to case.
    void (*release)();
};
