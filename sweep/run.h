// The sweep: rounds of cases in a shuffled order, one case's run per step, driven by GLUT's display
// events in a window or by a loop of its own without one; the files kept up to date, Escape, the
// watchdog and the end of the sweep.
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
    bool forFrame = false; // --for: the questions asked of the user's frame
    Case frame;            // its size
    double fps = 0.0;      // --fps: the rate the answer measures the time left against; 0: none
};

// Fills in what GL and the platform say of themselves; needs the current context.
void describeEnvironment(Environment& environment);
// The console's header: what is measured, where, when, with which seed and grid.
std::string headerText(const SweepOptions& options);
// Keeps the options for the steps below and prints the header; the context is current.
void startSweep(const SweepOptions& options);
// The step: the next case's run (a round planned first when the last one is over), the files
// written when due, progress. False when the sweep is over and nothing was run.
bool runNextCase();
// The end: case lines and answer printed, the files written; the exit status (1 when a file
// cannot be written).
int finishSweep();
// GLUT's display callback: one step per display event, the process ended after the last.
void sweepDisplay();
// Escape ends the sweep with what finished.
void sweepKeyboard(unsigned char key, int x, int y);
// Without a window: steps until the sweep is over, then its end; the exit status.
int sweepWithoutWindow();
