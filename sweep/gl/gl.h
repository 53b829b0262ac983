// OpenGL's side of the sweep as the program sees it: the state set once the window exists, the
// window's size for a grid, and OpenGL as a backend (glBackend).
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
