// The sweep: rounds of cases in a shuffled order, one case's run per step, driven by a window's
// display events or by a loop of its own without one; the files kept up to date, the watchdog and
// the end of the sweep. It knows the graphics API only through its backend.
#pragma once

#include "sweep/core/apis/api.h"
#include "sweep/core/measuring/backend.h"
#include "sweep/core/running/keep.h"
#include "sweep/core/running/memory.h"
#include "sweep/core/outputs/text.h"
#include "sweep/core/workers/process.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The budget of the default grid (under 4 minutes on llvmpipe here), and the quick grid's time a
// run and budget (within 30 seconds).
extern const double defaultBudget;
extern const double quickSeconds;
extern const double quickBudget;
// The screening rounds of the default grid, and of the user's frame: its first round puts out what
// is three times the fastest's time, and from there the duels, side by side, part the rest sooner
// than more rounds of the same long frames would.
extern const int defaultScreeningRounds;
extern const int forScreeningRounds;

struct SweepOptions {
    std::vector<Case> cases;
    MeasureOptions measure;
    int screeningRounds = defaultScreeningRounds; // rounds every case runs in; then the contenders
    double budget = defaultBudget;                // seconds for the whole sweep, screening included
    int mostRounds = 200;
    std::array<std::string, keptFileCount> files; // by KeptFile; "" for one not asked for
    Environment environment;
    bool forFrame = false; // --for: the questions asked of the user's frame
    Case frame;            // its size
    double fps = 0.0;      // --fps: the rate the answer measures the time left against; 0: none
    bool terminal = false; // standard error is a terminal: progress is one line rewritten
    // The command a worker process is started with, this program's own with its arguments
    // ("--worker N" is added): empty to measure in this process.
    std::vector<std::string> workerCommand;
    int workerNumber = 0; // this process is worker N of a sweep; 0: the sweep itself
};

// The sweep's worker processes, as the sweep that starts them holds them: the one serving now,
// how long each serves, and what became of them.
struct WorkerPool {
    WorkerProcess worker;
    bool running = false;
    int process = 0;          // the last worker's number, from 1 on; each run is tagged with it
    double lifeSeconds = 0.0; // each serves this share of the budget, then a fresh one takes over
    std::vector<double> readySeconds; // each worker's start-up, from its start to its hello
    bool crashed = false;             // a case crashed alone: the exit status says so
    bool hung = false;
    // Where the runs keep an API's own clock, which only the workers advance: the time their
    // turns took on it, as the sweep's clock counts it.
    double clockLead = 0.0;
    double startedOn = 0.0; // the sweep's clock when the worker serving now started
    int blocksServed = 0;   // the blocks of duels the worker serving now has run
    int lastBlock = 0;      // the block of its last turn
};

// What the sweep holds while it runs: its options, the backend that measures, every case's
// results, the round being run and the texts kept for the files.
struct SweepSeat {
    int result = 0;
    bool twin = false; // the A/A control's second seat of the same case
};
struct SweepTurn {
    int result = 0;
    bool twin = false;
    int block = 0; // the duel's, 0 for a screening round's own run
    // A block run side by side in one step: its seats in the order they are made (`result` the
    // first), and the seed of its slices' orders; empty for a run alone.
    std::vector<SweepSeat> seats;
    std::uint64_t order = 0;
};
struct SweepRun {
    SweepOptions options;
    std::vector<const GraphicsApi*> apis; // those of the cases, in the order their cases come
    // Each API's context, by its place in `apis`: its backend's prepare made it of the one the
    // API's open made, and its release frees both at the end.
    std::vector<void*> contexts;
    // Each API's preferred pair, by its place in `apis`, as its prepare named it; each case's
    // result holds its own API's.
    std::vector<PreferredFormat> preferred;
    // What measures each step: the core's driver; the sweep's tests give made-up figures.
    const CaseDriver* driver = &caseDriver;
    std::vector<CaseResult> results;
    // Each file's parts, a case's as of its last run, and its whole text as last made.
    std::vector<std::string> parts[keptFileCount];
    std::string wholes[keptFileCount];
    std::vector<SweepTurn> turns; // the round's runs still to come
    std::vector<double> lastRunSeconds;
    std::mt19937_64 shuffler;
    BlockPlacement placement; // the block under way's, given back before the next step
    int roundNumber = 0;
    int blockCount = 0;
    int turnsInRound = 0;
    double sweepStart = 0.0;
    double lastWrite = 0.0;
    double writeSeconds = 0.0;
    bool progressShown = false;
    WorkerPool pool;                  // the sweep's: its workers, when it has a command for them
    WorkerChannel* channel = nullptr; // a worker's: its pipes to the sweep, which hands it orders
};

// The sweep's clock: its runs' (an API's own or the machine's), with what its workers' turns took
// on an API's own clock.
double sweepSeconds(const SweepRun& run);
// The console's header: what is measured, where, when, with which seed and grid.
std::string headerText(const SweepOptions& options);
// The APIs of the cases, in the order their cases first come: the registry's.
std::vector<const GraphicsApi*> apisOf(const std::vector<Case>& cases);
// Readies the context of each API the cases read through, of the one its open made in `opened`
// (null for an API not there), its clock the runs' where it keeps one, and prints the header; the
// contexts are current.
void startSweep(SweepRun& run, const SweepOptions& options, const std::vector<OpenApi>& opened);
// The step: the next case's run (a round planned first when the last one is over), the files
// written when due, progress. False when the sweep is over and nothing was run. In a worker: the
// next order served; false once told to quit.
bool runNextCase(SweepRun& run);
// A turn measured in this process: its seats through their backends, what each run gave kept in
// the results, the window system's errors given to the cases.
void measureHere(SweepRun& run, const SweepTurn& turn, double seconds);
// After a case's run: a window system's error makes it unsupported; its parts of the files kept.
void keepRun(SweepRun& run, int index, const std::string& windowError);
// The end: case lines and answer printed, the files written; the exit status (1 when a file
// cannot be written).
int finishSweep(SweepRun& run);
// Without a window: steps until the sweep is over, then its end; the exit status.
int sweepWithoutWindow(SweepRun& run);
