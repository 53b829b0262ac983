// A worker's side of the sweep: it says hello once its APIs are ready, then serves the orders the
// sweep hands it, each turn measured here as the sweep would measure it, and answers with what
// each case's runs gave.
#pragma once

#include "sweep/core/running/run.h"

// Takes the pipes to the sweep and says hello: false, said on standard error, when it cannot.
bool startServing(SweepRun& run, WorkerChannel& channel, double readySeconds);
// The next order served; false at the end of the orders, at "quit", or at a message it cannot
// read (said on standard error, and the worker ends).
bool serveNextOrder(SweepRun& run);
