// OpenGL's side of one case: its source and method, the timed reads and the checks of the reads;
// the sweep reaches it through glBackend.
#pragma once

#include "sweep/core/measuring/backend.h"
#include "sweep/core/measuring/results.h"

#include <cstddef>
#include <string>
#include <vector>

// Once the window exists: state every case shares, entry points, the preferred pair.
void prepareSweep();
// The side the window needs for the window-source cases of a grid.
void windowSizeFor(const std::vector<Case>& cases, int& width, int& height);
// OpenGL as the sweep's backend.
extern const SweepBackend glBackend;
