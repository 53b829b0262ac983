// What the command line asks of the sweep, checked and turned into the run's options: the APIs'
// own options, the APIs --api names, the grid's lists, the grid, the run's times and files and
// its environment. Each says what is wrong in one line on standard error.
#pragma once

#include "sweep/app/options.h"
#include "sweep/core/cases/grid.h"
#include "sweep/core/running/run.h"

#include <vector>

// Each API's options as it checks them; false, said, when one is wrong.
bool checkApiOptions(const CommandLine& line);
// The APIs --api asks for (without it every one the machine may have), in the registry's order;
// false, said, for a name no API has.
bool chooseApis(const CommandLine& line, std::vector<const GraphicsApi*>& apis);
// The lists of the command line, each checked as a value of its option, with the option's name
// in the message; false, said, when one is wrong.
bool parseSelection(const CommandLine& line, const std::vector<const GraphicsApi*>& apis,
                    Selection& selection);
// The grid of the APIs open: the user's frame's or the default one (or the quick one) with the
// lists' values; false, said, when the command line asks for both.
bool makeGrid(const CommandLine& line, const Selection& selection,
              const std::vector<const GraphicsApi*>& apis, SweepOptions& options);
// The run's times and files, and its environment; false, said, when a file cannot be written.
bool prepareRun(const CommandLine& line, SweepOptions& options);
