// The simulated API: its rows, its option, its blocks of the grids, its clock and its backend.
// Each read draws its time from the case's true time and the chosen noise and advances the clock
// by it; the core times the reads by that clock, so that a whole sweep takes as long as its
// figures' arithmetic.
#include "sweep/simulated/simulated.h"

#include "sweep/core/measuring/backend.h"
#include "sweep/core/measuring/checks.h"
#include "sweep/core/running/run.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

const double simulatedRatios[] = {1.00, 1.02, 1.03, 1.045, 1.05, 1.07, 1.10, 1.30, 3.00, 1.00};
static_assert(sizeof simulatedRatios / sizeof simulatedRatios[0] == simulatedMethodCount,
              "a ratio a method");

const char* const simulatedNoiseNames[] = {"steady", "bursty", "bimodal", nullptr};

namespace {

const SourceRow sources[] = {{"memory"}};
// Rows in the order of enum SimulatedMethod: each blocks the CPU for the whole read.
const MethodRow methods[] = {
    {"x1.00", 0, false, -1, false},  {"x1.02", 0, false, -1, false}, {"x1.03", 0, false, -1, false},
    {"x1.045", 0, false, -1, false}, {"x1.05", 0, false, -1, false}, {"x1.07", 0, false, -1, false},
    {"x1.10", 0, false, -1, false},  {"x1.30", 0, false, -1, false}, {"x3.00", 0, false, -1, false},
    {"x1.00j", 0, false, -1, false},
};
static_assert(sizeof methods / sizeof methods[0] == simulatedMethodCount, "a row a method");

// A read's fixed cost, and the bandwidth of the rest; an idle case skips the draw's share.
const double fixedSeconds = 20e-6;
const double bytesPerSecond = 4e9;
const double idleShare = 0.8;
// The noise: each read's log-normal spread about its life's pace, and each life's about the
// path's; a process's own pace for each path; a burst's chance a read, its scale against the
// read and the tail's exponent (Pareto); the slow mode's chance a life and its factor.
const double readSpread = 0.03;
const double lifeSpread = 0.045;
const double processSpread = 0.03;
const double burstChance = 0.005;
const double burstScale = 1.0;
const double burstTail = 1.5;
const double slowModeChance = 0.3;
const double slowModeFactor = 1.25;
// The jittery path: a read in jitterEvery, at random, pays jitterFactor times the others' time,
// the others faster by as much, so that its mean is the fastest's.
const double jitterEvery = 10.0;
const double jitterFactor = 3.0;
// Where the clock starts: any moment will do.
const double clockStart = 1000.0;
// The seed's stream apart from the shuffles', which take the seed as it is.
const std::uint64_t streamApart = 0x9E3779B97F4A7C15ULL;

// Its context: the noise asked for, the draws of the reads' times and the clock they advance.
struct Simulation {
    int noise = noiseSteady;
    std::mt19937_64 draws;
    double now = clockStart;
    std::uint64_t seed = 0;
    int process = 0; // which process of the sweep this is: each reads each path at its own pace
};

constexpr ApiOption noiseOption() {
    ApiOption option{};
    option.name = "--simulated-noise";
    option.typeName = "NAME";
    option.help =
        "with --api simulated: the noise of its reads, steady, bursty or bimodal (default steady)";
    option.kind = optionWord;
    option.words = simulatedNoiseNames;
    option.defaultWord = "steady";
    option.onlyWithItsApi = true;
    return option;
}

const ApiOption options[] = {noiseOption()};

// Always there: its context with the noise asked for.
void* openSimulation(const ApiOptionValues& values, std::string&) {
    auto* simulation = new Simulation();
    const std::string noiseAsked = optionValue(values, options[0]).word;
    for (int n = 0; n < simulatedNoiseCount; ++n) {
        if (noiseAsked == simulatedNoiseNames[n]) {
            simulation->noise = n;
        }
    }
    return simulation;
}

void closeSimulation(void* context) {
    delete static_cast<Simulation*>(context);
}

double simulatedClock(void* context) {
    return static_cast<const Simulation*>(context)->now;
}

double uniform(std::mt19937_64& from) {
    return std::uniform_real_distribution<double>(0.0, 1.0)(from);
}

// One case's run, a life of its surfaces: the pace its reads scatter about (the path's true time
// at its process's pace and this life's), and the simulation its reads draw from.
struct Run {
    int method = methodFastest;
    double paceSeconds = 0.0;
    Simulation* simulation = nullptr;
};

// What it cannot read: there is no depth buffer to simulate.
std::string make(void* context, CaseRun& run) {
    if (isDepthFormat(run.c.format)) {
        return "the simulated API has no depth buffer";
    }
    auto* simulation = static_cast<Simulation*>(context);
    auto* own = new Run();
    own->method = run.c.method;
    own->paceSeconds = simulatedTrueSeconds(run.c, formatOf(run)) *
                       simulatedProcessFactor(simulation->seed, simulation->process, run.c.method) *
                       simulatedLifeFactor(simulation->noise, simulation->draws);
    own->simulation = simulation;
    run.own = own;
    return "";
}

// The frame's pixels as a right read hands them over, bottom row first.
void writeFrame(CaseRun& run, long long frame) {
    const int shown = run.c.load == loadIdle ? 0 : static_cast<int>(frame);
    const PixelFormat& format = formatOf(run);
    const int bpp = format.bytesPerPixel;
    unsigned char bytes[16];
    for (int y = 0; y < run.c.height; ++y) {
        for (int x = 0; x < run.c.width; ++x) {
            expectedPixel(format, run.target, patternColour(x, y, shown), patternDepth(x, y, shown),
                          bytes);
            std::memcpy(run.destination.data() + run.layout.rowBytes * static_cast<std::size_t>(y) +
                            static_cast<std::size_t>(x) * static_cast<std::size_t>(bpp),
                        bytes, static_cast<std::size_t>(bpp));
        }
    }
}

// One read: its time drawn, the clock advanced by it. Only the checked frame's pixels are
// written: the timed ones cost the simulated clock alone.
void frame(CaseRun& run, long long frame) {
    const Run& own = *static_cast<const Run*>(run.own);
    Simulation& simulation = *own.simulation;
    const double seconds =
        simulatedReadSeconds(simulation.noise, own.method, own.paceSeconds, simulation.draws);
    simulation.now += seconds;
    run.blocked += seconds;
    if (run.copyAll) {
        writeFrame(run, frame);
    }
    run.mappedFrame = frame;
}

void releaseRun(CaseRun& run) {
    delete static_cast<Run*>(run.own);
    run.own = nullptr;
}

// Its clock anew and its draws from the sweep's seed: the same seed, the same sweep.
std::string startSimulation(void* context, const SweepOptions& options, int&, char**) {
    Simulation& simulation = *static_cast<Simulation*>(context);
    // Each worker of a sweep draws its own reads, and reads each path at its own pace.
    std::seed_seq seed = {static_cast<std::uint32_t>(options.environment.seed),
                          static_cast<std::uint32_t>(options.environment.seed >> 32),
                          static_cast<std::uint32_t>(streamApart),
                          static_cast<std::uint32_t>(options.workerNumber)};
    simulation.draws.seed(seed);
    simulation.now = clockStart;
    simulation.seed = options.environment.seed;
    simulation.process = options.workerNumber;
    return "";
}

// Its context is the simulation its open made.
void* prepare(void* context, PreferredFormat& preferred) {
    // It prefers RGBA bytes, as a GPU of the kind it stands in for would.
    preferred = preferredPair(channelsRgba, storageByte, "", "");
    return context;
}

void describe(void* context, ApiEnvironment& own, RecordEnvironment&) {
    const int noise = static_cast<const Simulation*>(context)->noise;
    std::string ratios;
    for (int m = 0; m < simulatedMethodCount; ++m) {
        ratios += std::string(m == 0 ? "" : ", ") + methods[m].name;
    }
    own.lines = {{"Simulated", std::string("noise ") + simulatedNoiseNames[noise] + ", paths " +
                                   ratios + " (x1.00j: x1.00 on average, its reads jittery)"}};
    own.identity = std::string("simulated, ") + simulatedNoiseNames[noise] + " noise";
}

const std::vector<int> everyMethod = {methodFastest, methodPlus2,  methodPlus3,  methodPlus4,
                                      methodPlus5,   methodPlus7,  methodPlus10, methodPlus30,
                                      methodTriple,  methodJittery};

// Every path at one size; the default grid at a ladder of sizes, drawn and idle, so that the fits
// have four sizes.
std::vector<GridBlock> blocks(bool quick, const ApiOptionValues&) {
    if (quick) {
        return {{{0}, formatsNamed({"rgba"}), everyMethod, {loadDraw}, squareSizes({256})}};
    }
    return {{{0},
             formatsNamed({"rgba"}),
             everyMethod,
             {loadDraw, loadIdle},
             squareSizes({16, 64, 256, 1024})}};
}

std::vector<int> frameSources(const ApiOptionValues&) {
    return {0};
}

// The simulated cases, field by field: nothing is drawn, bound or kept in flight.
constexpr SweepBackend simulatedBackendRow() {
    SweepBackend row{};
    row.api = "simulated";
    row.prepare = prepare;
    row.canRunBeside = [](const Case&) { return true; };
    row.takeError = [] { return std::string(); };
    row.release = closeSimulation;
    row.make = make;
    row.frame = frame;
    row.refill = [](CaseRun&) {};
    row.finish = [](CaseRun&) {};
    row.releaseRun = releaseRun;
    return row;
}

constexpr SweepBackend backend = simulatedBackendRow();

// The simulated API's row, field by field: only --api names it, and it keeps its own time.
constexpr GraphicsApi simulatedRow() {
    GraphicsApi row{};
    row.name = "simulated";
    row.title = "simulated";
    row.namedInLabels = true;
    row.byDefault = false;
    row.sources = sources;
    row.sourceCount = sizeof sources / sizeof sources[0];
    row.methods = methods;
    row.methodCount = simulatedMethodCount;
    row.options = options;
    row.optionCount = sizeof options / sizeof options[0];
    row.help =
        "With --api simulated (alone) the sweep measures no graphics API but one it simulates: a "
        "path at 1.00, 1.02, 1.03, 1.045, 1.05, 1.07, 1.10, 1.30 and 3 times the fastest's true "
        "time each (memory x1.00 to x3.00), and x1.00j, as fast on average as x1.00 with one "
        "read in ten three times as long; every life of a case's surfaces at a pace of its own "
        "(4.5 %), each process reading each path at its own (3 %), each read's time drawn from a "
        "noise (--simulated-noise) seeded by --seed and counted on a clock of its own, so that a "
        "sweep takes seconds and says what the answer should find.";
    row.devicesHelp = "";
    row.open = openSimulation;
    row.close = closeSimulation;
    row.blocks = blocks;
    row.frameSources = frameSources;
    row.start = startSimulation;
    row.describe = describe;
    row.clock = simulatedClock;
    row.backend = &backend;
    return row;
}

} // namespace

double simulatedProcessFactor(std::uint64_t seed, int process, int method) {
    // Its own draws from the seed, the process and the path: the same process reads the same
    // path at the same pace in every life, whatever ran before.
    std::seed_seq keys = {static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                          static_cast<std::uint32_t>(process), static_cast<std::uint32_t>(method),
                          static_cast<std::uint32_t>(streamApart)};
    std::mt19937_64 draws(keys);
    return std::exp(processSpread * std::normal_distribution<>()(draws));
}

double simulatedLifeFactor(int noise, std::mt19937_64& from) {
    const double mode =
        noise == noiseBimodal && uniform(from) < slowModeChance ? slowModeFactor : 1.0;
    return mode * std::exp(lifeSpread * std::normal_distribution<>()(from));
}

double simulatedReadSeconds(int noise, int method, double paceSeconds, std::mt19937_64& from) {
    double seconds = paceSeconds * std::exp(readSpread * std::normal_distribution<>()(from));
    if (method == methodJittery) {
        const double base = 1.0 / (1.0 - 1.0 / jitterEvery + jitterFactor / jitterEvery);
        seconds *= uniform(from) < 1.0 / jitterEvery ? base * jitterFactor : base;
    }
    if (noise == noiseBursty && uniform(from) < burstChance) {
        seconds += paceSeconds * burstScale * std::pow(1.0 - uniform(from), -1.0 / burstTail);
    }
    return seconds;
}

double simulatedTrueSeconds(const Case& c, const PixelFormat& format) {
    const double bytes = static_cast<double>(c.width) * c.height * format.bytesPerPixel;
    const double read = (fixedSeconds + bytes / bytesPerSecond) * simulatedRatios[c.method];
    return c.load == loadIdle ? read * idleShare : read;
}

constexpr GraphicsApi simulatedApi = simulatedRow();
