// A case's results: its format and label with its API's preferred pair, the default time of a run,
// figures forgotten, the clock the runs are timed by and memcpy's ceiling.
#include "sweep/core/measuring/results.h"

#include "sweep/core/measuring/checks.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

// The default grid within 4 minutes on llvmpipe here.
const double defaultSeconds = 0.05;

const PixelFormat& formatOf(const CaseResult& result) {
    return formatOf(result.preferred, result.c.format);
}

std::string caseLabel(const CaseResult& result) {
    return caseLabel(result.c, result.preferred);
}

void keepFigures(CaseResult& result, int round, bool twin, int block, const RunFigures& figures) {
    if (twin) {
        result.twinRounds.push_back(round);
        result.twinBlocks.push_back(block);
        result.twinSecondsPerRead.push_back(figures.secondsPerRead);
        result.twinBlockedPerRead.push_back(figures.blockedPerRead);
        result.twinProcesses.push_back(figures.process);
    } else {
        result.rounds.push_back(round);
        result.blocks.push_back(block);
        result.reads.push_back(figures.reads);
        result.secondsPerRead.push_back(figures.secondsPerRead);
        result.blockedPerRead.push_back(figures.blockedPerRead);
        result.processes.push_back(figures.process);
    }
}

double warmUpFrames(int firstFrames, double seconds, void (*frame)(void*), bool (*stop)(void*),
                    void* run, const SweepClock& clock) {
    const double warmStart = clockSeconds(clock);
    const long long first = std::max(firstFrames, 0);
    long long warm = 0;
    long long steady = 0;
    double steadyStart = warmStart;
    while ((warm < first || steady < 1 || clockSeconds(clock) - warmStart < seconds / 4.0) &&
           !stop(run)) {
        if (warm == first) {
            steadyStart = clockSeconds(clock);
        }
        frame(run);
        ++warm;
        steady += warm > first ? 1 : 0;
    }
    return (clockSeconds(clock) - steadyStart) / static_cast<double>(std::max(steady, 1LL));
}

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
    result.processes.clear();
    result.twinProcesses.clear();
    result.gpuCopyPerRead.clear();
    result.hostCopyPerRead.clear();
}

double clockSeconds(const SweepClock& clock) {
    return clock.read != nullptr ? clock.read(clock.context) : machineSeconds();
}

double machineSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Runs of memcpy whose median is the ceiling a read is compared with.
static const int memcpyRuns = 3;

double memcpyRate(std::size_t bytes, const MeasureOptions& options) {
    // Once a byte count for the process: memcpy's rate is the machine's, whichever run asks.
    static std::map<std::size_t, double> rates;
    const auto known = rates.find(bytes);
    if (known != rates.end()) {
        return known->second;
    }
    std::vector<unsigned char> from(bytes, fillByte);
    std::vector<unsigned char> to(bytes, 0);
    std::vector<double> runs;
    // Half a case's time: the ceiling is steadier than a read and needs less.
    const double seconds = options.seconds / 2.0;
    for (int r = 0; r < memcpyRuns; ++r) {
        long long copies = 0;
        // The machine's own clock: memcpy is this machine's work whatever clock the reads are
        // timed by.
        const double start = machineSeconds();
        double elapsed = 0.0;
        do {
            for (int i = 0; i < 16; ++i) {
                std::memcpy(to.data(), from.data(), bytes);
                // The copy is used, so that it is not left out.
                from[copies % bytes] = static_cast<unsigned char>(to[(copies * 7) % bytes] + 1);
                ++copies;
            }
            elapsed = machineSeconds() - start;
        } while (elapsed < seconds);
        runs.push_back(static_cast<double>(bytes) * static_cast<double>(copies) / elapsed);
    }
    std::sort(runs.begin(), runs.end());
    rates[bytes] = runs[runs.size() / 2];
    return rates[bytes];
}
