// The sweep in GLUT's window: made the size the grid needs, a step each display event, Escape.
#pragma once

#include "sweep/core/running/run.h"
#include "sweep/gl/platforms/platform.h"

#include <vector>

// GLUT's window for the cases, its context current and taken by the platform, which says where it
// came from in `origin`.
void openSweepWindow(const std::vector<Case>& cases, int platform, int& argc, char** argv,
                     ContextOrigin& origin);
// Steps the sweep, one case's run a display event, until its end, which ends the process; Escape
// ends it after the run under way, with what finished.
[[noreturn]] void sweepInWindow(SweepRun& run);
