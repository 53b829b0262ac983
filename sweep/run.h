// The sweep as GLUT runs it: one case per display event, Escape, and the end of the run.
#pragma once

#include "sweep/measure.h"

#include <string>
#include <vector>

struct SweepOptions {
    std::vector<Case> cases;
    MeasureOptions measure;
    std::string csvPath; // "" when not asked for
    std::string svgPath;
};

// Keeps the options for the callbacks below; the window exists and its context is current.
void startSweep(const SweepOptions& options);
void sweepDisplay();
// Escape ends the sweep with what finished.
void sweepKeyboard(unsigned char key, int x, int y);
