// A case's results as the sweep keeps them, whatever graphics API measured them: its status and
// the figures of each run.
#pragma once

#include "sweep/core/cases/grid.h"

#include <cstddef>
#include <string>
#include <vector>

// Crashed and hung: its worker process crashed or stopped answering while it ran alone; it is
// not run again.
enum Status {
    statusGood,
    statusWrong,
    statusUndefined,
    statusUnsupported,
    statusCrashed,
    statusHung
};

struct CaseResult {
    Case c;
    // Its API's preferred pair as the run holds it, which the case's format may be: what its
    // labels, bytes and image come from.
    PreferredFormat preferred;
    Status status = statusGood;
    std::string detail; // why unsupported, wrong or undefined
    // One entry per run of the case: the round's number, the duel's block (0 for a round's own
    // run; missing entries count as 0) and its figures.
    std::vector<int> rounds;
    std::vector<int> blocks;
    std::vector<double> secondsPerRead;
    std::vector<long long> reads;
    std::vector<double> blockedPerRead; // seconds the CPU spent inside the read's API calls
    // The A/A control: the same case run again in the same block, as if another path.
    std::vector<int> twinRounds;
    std::vector<int> twinBlocks;
    std::vector<double> twinSecondsPerRead;
    std::vector<double> twinBlockedPerRead;
    // The process each run was measured in (missing entries count as 0): a fresh process of the
    // same program reads another path at another pace, and the answer allows for it.
    std::vector<int> processes;
    std::vector<int> twinProcesses;
    // A bit for each question (1 << question) the case was the fastest of when a round was
    // planned: the leaders each of its question's candidates has been tested against.
    unsigned led = 0;
    // A bit for each question the case was out of when a round was planned, far out or on three
    // ratios (markLeaders): not measured again for it, it stays out.
    unsigned outOf = 0;
    double memcpyBytesPerSecond = 0.0; // the median memcpy rate for the case's byte count
    // Where the API can split a read (Vulkan): per run of the case's own, the GPU's copy time a
    // read by its timestamps, and the CPU's time a read making the mapped bytes visible and
    // copying them out.
    std::vector<double> gpuCopyPerRead;
    std::vector<double> hostCopyPerRead;
};

// The case's format as its API reads it: the table's row or the API's preferred pair.
const PixelFormat& formatOf(const CaseResult& result);
// Its label with the API's preferred pair ("back BGRA/UNSIGNED_BYTE(preferred) sync ...").
std::string caseLabel(const CaseResult& result);

// The clock the runs are timed by: one an API keeps itself (a simulated one's), read with the
// API's context, or, without one (null), the machine's steady clock.
struct SweepClock {
    double (*read)(void* context) = nullptr;
    void* context = nullptr;
};

// Seconds of timed reads a case runs in a round, unless told otherwise.
extern const double defaultSeconds;
struct MeasureOptions {
    double seconds = defaultSeconds; // timed reads per round
    SweepClock clock;                // what the reads are timed by
};

// One run's figures: its reads, and the time and the CPU time blocked a read.
struct RunFigures {
    int process = 0; // the process it was measured in
    long long reads = 0;
    double secondsPerRead = 0.0;
    double blockedPerRead = 0.0;
};
// Keeps a run's figures with the case's own runs, or with its A/A twin's (`twin`), with its round
// and its duel's block (0: none).
void keepFigures(CaseResult& result, int round, bool twin, int block, const RunFigures& figures);
// Forgets a case's figures: those of a read that turned out unsupported mean nothing.
void dropFigures(CaseResult& result);
// Warms a case up by running `frame(run)` `firstFrames` times (a ring's buffers each read into
// once, or the one frame that pays for what the driver makes; 0 when frames before did both), then
// at least one frame more and a quarter of `seconds` in all; returns the time a frame took after
// the first ones. The first frame pays once for what the driver makes (an idle case's draw,
// rendered at its first read, took 5 to 14 times a later frame on llvmpipe); a drawn case's frames
// are as long as the timed ones from the first on. `stop` ends it early when a frame failed. Timed
// by `clock`.
double warmUpFrames(int firstFrames, double seconds, void (*frame)(void*), bool (*stop)(void*),
                    void* run, const SweepClock& clock);
// memcpy's rate in bytes per second for `bytes` (median of three runs), measured once per byte
// count: the ceiling a read's rate is compared with.
double memcpyRate(std::size_t bytes, const MeasureOptions& options);
// Seconds since some fixed moment by `clock`: the machine's steady clock, or an API's own.
double clockSeconds(const SweepClock& clock);
// The machine's steady clock, whatever the runs are timed by: what writing the files costs.
double machineSeconds();
