// The sweep's side of its worker processes: each turn handed to the worker serving now as an
// order, what it did kept in the results as if measured here and tagged with its process; a fresh
// worker once one has served its share of the sweep; a worker that crashes or stops answering
// costs the turn, and the cases of a block it held run alone, each in a fresh worker, so that only
// the case that crashes alone is "crashed" (or "hung").
#pragma once

#include "sweep/core/running/run.h"

// The workers a sweep of `budget` seconds measures in: six at least, and one more for every ten
// seconds past a minute, so that a longer sweep samples more processes.
int plannedWorkers(double budget);
// The turn measured by the pool's worker (started first when none is serving), `seconds` a seat.
void measureInWorker(SweepRun& run, const SweepTurn& turn, double seconds);
// The worker serving now told to quit and ended; the exit status the workers' fates give the
// sweep: crashExitStatus when a case crashed, the watchdog's when one hung, otherwise `status`.
int endWorkers(SweepRun& run, int status);
