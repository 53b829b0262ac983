// The sweep as GLUT runs it: rounds of cases in a shuffled order, one case's run per display
// event, the files kept up to date, Escape, the watchdog and the end of the sweep.
#pragma once

#include "sweep/output.h"

#include <string>
#include <vector>

struct SweepOptions {
    std::vector<Case> cases;
    MeasureOptions measure;
    int screeningRounds = 3; // rounds every case runs in before only the contenders go on
    double budget = 225.0;   // seconds for the whole sweep, screening included
    int mostRounds = 200;
    std::string csvPath; // "" when not asked for
    std::string svgPath;
    std::string jsonPath;
    Environment environment;
};

// Tries every output file the options name: "" or one line saying which cannot be written.
std::string tryOutputFiles(const SweepOptions& options);
// Fills in what GL and the platform say of themselves; needs the current context.
void describeEnvironment(Environment& environment);
// The console's header: what is measured, where, when, with which seed and grid.
std::string headerText(const SweepOptions& options);
// Keeps the options for the callbacks below; the window exists and its context is current.
void startSweep(const SweepOptions& options);
void sweepDisplay();
// Escape ends the sweep with what finished.
void sweepKeyboard(unsigned char key, int x, int y);
