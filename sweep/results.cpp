// A case's results: the default time of a run, figures forgotten, the clock the runs are timed by.
#include "sweep/results.h"

#include <chrono>

// The default grid within 4 minutes on llvmpipe here.
const double defaultSeconds = 0.05;

void dropFigures(CaseResult& result) {
    result.rounds.clear();
    result.blocks.clear();
    result.secondsPerRead.clear();
    result.reads.clear();
    result.blockedPerRead.clear();
    result.twinRounds.clear();
    result.twinBlocks.clear();
    result.twinSecondsPerRead.clear();
    result.twinBlockedPerRead.clear();
}

double clockSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
