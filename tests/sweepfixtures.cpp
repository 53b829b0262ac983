// The made-up cases, figures and backends the tests of the sweep's core share (sweepfixtures.h).
#include "sweepfixtures.h"

#include "sweep/core/measuring/checks.h"
#include "sweep/core/measuring/duel.h"
#include "sweep/gl/gl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Looks the name up by exact match in pixelFormats; with no match it records a non-fatal gtest
// failure and returns format 0, so the test goes on with the first format.
int formatNamed(const char* name) {
    for (int f = 0; f < pixelFormatCount; ++f) {
        if (std::string(pixelFormats[f].name) == name) {
            return f;
        }
    }
    ADD_FAILURE() << "no format " << name;
    return 0;
}

// Source, method and load keep Case's defaults; only the API, format, size and row alignment are
// set.
Case caseOf(const char* format, int width, int height, int alignment) {
    Case c;
    c.api = &glApi;
    c.format = formatNamed(format);
    c.width = width;
    c.height = height;
    c.alignment = alignment;
    return c;
}

// Rounds are numbered 1, 2, … in the order of `seconds`, each with 100 reads and half its time
// blocked: seconds {0.2, 0.4} gives rounds {1, 2} and blockedPerRead {0.1, 0.2}. Blocks and
// processes stay empty.
CaseResult madeUp(const GraphicsApi& api, int source, const char* format, int method, int side,
                  Status status, std::vector<double> seconds) {
    CaseResult r;
    r.c.api = &api;
    r.c.source = source;
    r.c.format = formatNamed(format);
    r.c.method = method;
    r.c.width = side;
    r.c.height = side;
    r.status = status;
    r.secondsPerRead = seconds;
    for (const double s : seconds) {
        // The number is taken before the push, so the first round is 1.
        r.rounds.push_back(static_cast<int>(r.rounds.size()) + 1);
        r.reads.push_back(100);
        r.blockedPerRead.push_back(s / 2);
    }
    r.memcpyBytesPerSecond = 1e10;
    return r;
}

CaseResult madeUp(int source, const char* format, int method, int side, Status status,
                  std::vector<double> seconds) {
    return madeUp(glApi, source, format, method, side, status, std::move(seconds));
}

// Round r takes drift[r % 12], so the pattern repeats every twelve rounds; for example
// drifting(0.01, 2, 3) gives 0.02, 0.026 and 0.016.
std::vector<double> drifting(double seconds, double factor, int rounds) {
    static const double drift[] = {1.0, 1.3, 0.8, 1.1, 0.9, 1.6, 1.0, 0.7, 1.2, 1.05, 0.95, 1.4};
    std::vector<double> figures;
    for (int r = 0; r < rounds; ++r) {
        figures.push_back(seconds * factor * drift[r % 12]);
    }
    return figures;
}

// Returns the first answer whose question is latency under the draw load; with none it records a
// failure and falls back to the first answer.
const QuestionAnswer& latencyOf(const std::vector<QuestionAnswer>& answers) {
    for (const QuestionAnswer& a : answers) {
        if (a.question == questionLatency && a.load == loadDraw) {
            return a;
        }
    }
    ADD_FAILURE() << "no latency question";
    return answers.front();
}

// Searches only `a.others`, the candidates, and returns the first one whose result matches; with
// none it records a failure and gives verdictUndecided.
Verdict verdictOf(const QuestionAnswer& a, int result) {
    for (const Candidate& c : a.others) {
        if (c.result == result) {
            return c.verdict;
        }
    }
    ADD_FAILURE() << "case " << result << " is not a candidate";
    return verdictUndecided;
}

void addRun(CaseResult& r, int round, int block, double seconds, bool twin) {
    // The screening rounds' runs belong to no block.
    (twin ? r.twinBlocks : r.blocks).resize((twin ? r.twinRounds : r.rounds).size(), 0);
    (twin ? r.twinRounds : r.rounds).push_back(round);
    (twin ? r.twinBlocks : r.blocks).push_back(block);
    (twin ? r.twinSecondsPerRead : r.secondsPerRead).push_back(seconds);
    (twin ? r.twinBlockedPerRead : r.blockedPerRead).push_back(seconds / 2);
    // Twin runs add no read count; only the main side's reads grow with each run.
    if (!twin) {
        r.reads.push_back(100);
    }
}

double scattered(double seconds, double spread, std::mt19937_64& draws) {
    // Box and Muller on the generator's own bits: std::normal_distribution draws differently
    // from one standard library to the next.
    const double u = (static_cast<double>(draws() >> 11) + 0.5) / 9007199254740992.0;
    const double v = static_cast<double>(draws() >> 11) / 9007199254740992.0;
    // z is a standard normal draw built from u and v, so the returned figure has median `seconds`;
    // a spread of 0 returns `seconds` exactly.
    const double z = std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    return seconds * std::exp(spread * z);
}

// A sweep of the default budget's: a worker for every ten seconds of it.
const int workerProcesses = 23;

namespace {

// Four duel blocks share one worker process.
const int blocksPerProcess = 4;
// The duel blocks' processes are numbered clear of the rounds', however many rounds a test runs.
const int firstDuelProcess = 1000;

// Block 0, a screening run, takes its round as its process; block b from 1 up takes 1000 + (b - 1)
// / 4, so blocks 1 to 4 share process 1000 and block 5 gets 1001.
int workerProcessOf(int round, int block) {
    return block == 0 ? round : firstDuelProcess + (block - 1) / blocksPerProcess;
}

void setProcesses(const std::vector<int>& rounds, const std::vector<int>& blocks,
                  std::vector<int>& processes) {
    // Cleared first, so calling this again replaces the processes rather than adding to them; a
    // run without a block entry counts as block 0.
    processes.clear();
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        processes.push_back(workerProcessOf(rounds[i], i < blocks.size() ? blocks[i] : 0));
    }
}

} // namespace

void inWorkerProcesses(std::vector<CaseResult>& results) {
    for (CaseResult& r : results) {
        setProcesses(r.rounds, r.blocks, r.processes);
        setProcesses(r.twinRounds, r.twinBlocks, r.twinProcesses);
    }
}

// Fills in each result's processes before answering, so the answer sees runs spread over worker
// processes.
std::vector<QuestionAnswer> answerInWorkers(std::vector<CaseResult>& results, int screeningRounds) {
    inWorkerProcesses(results);
    return answerOf(results, screeningRounds, nullptr, workerProcesses);
}

// Every call of measureFake appends {round, options.seconds}, twins included; nothing in this file
// clears it, so a test clears it itself.
std::vector<std::pair<int, double>> runsAsked;

namespace {

// Each run's figure set by its method, 10 ms a read apart from one method to the next.
void measureFake(const ApiInUse&, CaseResult& result, int round, const MeasureOptions& options,
                 bool twin, int block) {
    // The figure depends only on the method: method 0 gives 0.01 s a read, method 2 gives 0.03 s.
    // Twin runs are counted in runsAsked but keep no figures.
    runsAsked.push_back({round, options.seconds});
    if (!twin) {
        result.rounds.push_back(round);
        result.blocks.push_back(block);
        result.reads.push_back(1);
        result.secondsPerRead.push_back(0.01 * (1 + result.c.method));
        result.blockedPerRead.push_back(0.001);
    }
}

} // namespace

// Blocks: slices of frames that cost nothing, and each seat's figure for the block set by its
// method, within 1 % of each other.
void blockFake(const std::vector<BlockSeat>& seats, int round, const MeasureOptions& options,
               int block, std::uint64_t order) {
    DuelSide side;
    side.run = nullptr;
    side.perFrame = 0.001;
    side.activate = nullptr;
    side.frame = [](void*) {};
    side.finish = [](void*) {};
    side.takeBlocked = [](void*) { return 0.0; };
    side.problem = [](void*) { return std::string(); };
    // Every seat gets a copy of the same free side, so slices differ only by the order `order`
    // sets.
    const std::vector<DuelSide> sides(seats.size(), side);
    std::vector<RunFigures> figures;
    int failed = 0;
    std::string why;
    // ASSERT_TRUE returns from this function when it fails, leaving every seat's result untouched.
    ASSERT_TRUE(runBlockSlices(sides, options, order, figures, failed, why));
    for (std::size_t k = 0; k < seats.size(); ++k) {
        CaseResult& result = *seats[k].result;
        keepFigures(result, round, seats[k].twin, block, figures[k]);
        std::vector<double>& seconds =
            seats[k].twin ? result.twinSecondsPerRead : result.secondsPerRead;
        std::vector<double>& blocked =
            seats[k].twin ? result.twinBlockedPerRead : result.blockedPerRead;
        // Overwrites the last figure, the one just kept, with a method-set value: method 3 gives
        // 0.01003 s a read and 0.001003 s blocked, so methods differ by only 0.1 % each.
        seconds.back() = 0.01 * (1 + 0.001 * result.c.method);
        blocked.back() = 0.001 * (1 + 0.001 * result.c.method);
    }
}

const CaseDriver fakeDriver = {measureFake, blockFake};

constexpr SweepBackend fakeBackend = emptyBackend("fake");

// (round + method) % 3 - 1 cycles through -1, 0 and 1. For method 1 in rounds 1, 2 and 3 the
// factors are 1.05, 0.95 and 1.0, so any three consecutive rounds take each once.
double closeStray(int round, int method) {
    // Each method strays by its own amount, so that no two cases' rounds stray alike.
    return 1.0 + (0.04 + 0.01 * method) * ((round + method) % 3 - 1);
}

namespace {

// Each run's figure set by its method, within 1 % of each other, and strayed as closeStray has it.
void measureClose(const ApiInUse&, CaseResult& result, int round, const MeasureOptions&, bool twin,
                  int block) {
    // Twin runs make no figures.
    if (!twin) {
        const double stray = closeStray(round, result.c.method);
        result.rounds.push_back(round);
        result.blocks.push_back(block);
        result.reads.push_back(1);
        result.secondsPerRead.push_back(0.01 * (1 + 0.001 * result.c.method) * stray);
        result.blockedPerRead.push_back(0.001 * (1 + 0.001 * result.c.method) * stray);
    }
}

} // namespace

const CaseDriver closeDriver = {measureClose, blockFake};

// Both are globals read by madeUpFrame; a test that sets one resets it afterwards, or later tests
// inherit it.
bool ringHandsOverAnotherFrame = false;
std::string everyCallFails;

namespace {

// The bytes of frame `frame` in the client's rows, from the bottom up.
void writeFrame(CaseRun& run, long long frame) {
    // Under the idle load every frame shows frame 0's pattern.
    const int shown = run.c.load == loadIdle ? 0 : static_cast<int>(frame);
    const int bpp = formatOf(run).bytesPerPixel;
    for (int y = 0; y < run.c.height; ++y) {
        for (int x = 0; x < run.c.width; ++x) {
            unsigned char bytes[16];
            expectedPixel(formatOf(run), run.target, patternColour(x, y, shown),
                          patternDepth(x, y, shown), bytes);
            // Each row starts at rowBytes * y, so the bytes past width * bpp, the row padding, are
            // never written.
            std::memcpy(run.destination.data() + run.layout.rowBytes * y +
                            static_cast<std::size_t>(x * bpp),
                        bytes, static_cast<std::size_t>(bpp));
        }
    }
}

} // namespace

void madeUpFrame(CaseRun& run, long long frame) {
    // A non-empty message fails the run at once and writes nothing.
    if (!everyCallFails.empty()) {
        run.failed = everyCallFails;
        return;
    }
    // A ring of N hands over the frame read N - 1 frames before: with ringSize 3, frame 5 hands
    // over frame 3. std::max treats a ring size of 0 as 1.
    const long long handed = frame - std::max(0, run.ringSize - 1);
    // Before the ring has filled, nothing is written and mappedFrame keeps its value.
    if (handed < run.ringStart) {
        return;
    }
    // With the flag set and a ring above one, the bytes of frame handed + 1 are written while
    // mappedFrame still names frame handed.
    writeFrame(run, handed + (ringHandsOverAnotherFrame && run.ringSize > 1 ? 1 : 0));
    run.mappedFrame = handed;
}

constexpr SweepBackend madeUpApi = madeUpBackend("made-up");

// Copies OpenGL's row, so all other fields stay glApi's.
GraphicsApi apiWith(const SweepBackend& backend) {
    GraphicsApi api = glApi;
    api.describe = nullptr;
    api.drive = nullptr;
    api.backend = &backend;
    return api;
}
const GraphicsApi closeApi = apiWith(fakeBackend);
const GraphicsApi fakeApi = apiWith(fakeBackend);
