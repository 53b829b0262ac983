// OpenGL's side of one case: its source and method, the timed reads and the checks of the reads;
// the sweep reaches it through glBackend.
#pragma once

#include "sweep/backend.h"
#include "sweep/results.h"

#include <cstddef>
#include <string>
#include <vector>

// Once the window exists: state every case shares, entry points, the preferred pair.
void prepareSweep();
// One run of a case: its surfaces made, warmed up, timed once, released, so that GL holds one
// case at a time. The first run also checks a whole frame outside the timing and sets the
// status; a case that is not ok keeps no figures and is not measured again. `twin` records the
// figure as the A/A control's second run; `block` the duel the run belongs to (0: none).
void measureRound(CaseResult& result, int round, const MeasureOptions& options, bool twin = false,
                  int block = 0);
// Whether two cases can run side by side in one duel, each holding its surfaces the while.
bool canRunSideBySide(const Case& a, const Case& b);
// A duel's block: both cases made and warmed up, then timed in slices of whole frames in the
// order ABBA (BAAB when `aFirst` is false) repeated, each case its surfaces bound again before
// its slice and its reads finished within it, so that what the machine does over the block weighs
// on both alike. Each case keeps one run with `block`, of half a round's run or more; `a` and
// `b` the same case is the A/A control, whose second runs are the twin's.
void measureDuel(CaseResult& a, CaseResult& b, int round, const MeasureOptions& options, int block,
                 bool aFirst);
// Frees the frame images kept for each size measured.
void releaseFrameImages();
// The side the window needs for the window-source cases of a grid.
void windowSizeFor(const std::vector<Case>& cases, int& width, int& height);
// OpenGL as the sweep's backend.
extern const SweepBackend glBackend;
