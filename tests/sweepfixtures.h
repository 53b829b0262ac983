// What the tests of the sweep's core (sweep_test) share: made-up cases and their figures, the
// answer's questions and verdicts looked up, and backends made up for the core's driver.
#pragma once

#include "sweep/core/apis/api.h"
#include "sweep/core/cases/grid.h"
#include "sweep/core/deciding/answer.h"
#include "sweep/core/measuring/backend.h"
#include "sweep/core/measuring/results.h"

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The format --formats names `name`; a failure where there is none.
int formatNamed(const char* name);
// An OpenGL case of `format` at `width` x `height`, its rows packed to `alignment`.
Case caseOf(const char* format, int width, int height, int alignment);

// A checked (or not) case of `api` with a figure a round, each read 100 times and blocking the
// CPU for half of its time.
CaseResult madeUp(const GraphicsApi& api, int source, const char* format, int method, int side,
                  Status status, std::vector<double> seconds);
// An OpenGL case's.
CaseResult madeUp(int source, const char* format, int method, int side, Status status,
                  std::vector<double> seconds);
// Figures of `rounds` rounds that swing together, as a busy machine's do: round r runs at
// `drift[r % drift.size()]` times the case's own speed, scaled by `factor`.
std::vector<double> drifting(double seconds, double factor, int rounds);
// A run of a made-up case in a duel's block.
void addRun(CaseResult& r, int round, int block, double seconds, bool twin = false);
// `seconds` as one life of a path's surfaces reads it: log-normally scattered by `spread`, drawn
// from `draws` (the same seed gives the same figures everywhere).
double scattered(double seconds, double spread, std::mt19937_64& draws);

// The processes worker processes measure the runs in: each round of a case's own runs (the
// screening's) in a fresh one, and every four duel blocks in another, the twins with their
// blocks.
void inWorkerProcesses(std::vector<CaseResult>& results);
// The processes the answer plans for: as many as a sweep of the default budget measures in.
extern const int workerProcesses;
// The answer of such a sweep, its runs measured in worker processes.
std::vector<QuestionAnswer> answerInWorkers(std::vector<CaseResult>& results,
                                            int screeningRounds = 3);

// The latency question of the made-up cases, draw.
const QuestionAnswer& latencyOf(const std::vector<QuestionAnswer>& answers);
// The verdict on case `result` in `a`; a failure where it is no candidate.
Verdict verdictOf(const QuestionAnswer& a, int result);

// A backend without an API, measured by a driver that makes up its figures: each run asked for
// is kept with its round and length (in runsAsked), and gives a figure that sets the cases apart
// by method. Its blocks are slices of frames that cost nothing (blockFake).
extern std::vector<std::pair<int, double>> runsAsked;
void blockFake(const std::vector<BlockSeat>& seats, int round, const MeasureOptions& options,
               int block, std::uint64_t order);
extern const CaseDriver fakeDriver;
// A backend that opens nothing and makes no run, named `api`: a test sets the fields it drives.
constexpr SweepBackend emptyBackend(const char* api) {
    SweepBackend row{};
    row.api = api;
    row.prepare = [](void*, PreferredFormat&) { return static_cast<void*>(nullptr); };
    row.canRunBeside = [](const Case&) { return true; };
    row.takeError = [] { return std::string(); };
    row.release = [](void*) {};
    return row;
}
// The fake driver's backend: its driver makes no run.
extern const SweepBackend fakeBackend;
// The same, its paths within 1 % of each other: no screening puts one out.
extern const CaseDriver closeDriver;
// A run's stray from its case's figure in a round: 4 % or more either way, or none, each case's
// three screening rounds taking each once, so that their medians keep the cases' order while three
// rounds cannot part cases within a per cent of each other.
double closeStray(int round, int method);

// An API made up for the core's driver: each read hands the client the right bytes of its frame,
// the padding and the guard zone left alone, and a ring hands over the frame read N - 1 frames
// before; unless told to hand over another frame's bytes, or to fail every call.
extern bool ringHandsOverAnotherFrame;
extern std::string everyCallFails;
void madeUpFrame(CaseRun& run, long long frame);
// That API's backend named `api`: its runs made and released without a word, each frame read by
// madeUpFrame, nothing bound between slices.
constexpr SweepBackend madeUpBackend(const char* api) {
    SweepBackend row = emptyBackend(api);
    row.make = [](void*, CaseRun&) { return std::string(); };
    row.frame = madeUpFrame;
    row.refill = [](CaseRun&) {};
    row.finish = [](CaseRun&) {};
    row.releaseRun = [](CaseRun&) {};
    return row;
}
extern const SweepBackend madeUpApi;

// OpenGL's row with a backend of the test's: nothing to say of itself, nothing it drives.
GraphicsApi apiWith(const SweepBackend& backend);
extern const GraphicsApi closeApi;
extern const GraphicsApi fakeApi;
