// A graphics API that only simulates: its paths have known true times a read, at known ratios to
// the fastest, and a chosen noise, on a clock of its own that each read advances; no graphics
// header, no real time waited. It is in the registry, but only --api simulated asks for it, so
// that the sweep's answer can be tested against a truth it knows, with seeded runs.
#pragma once

#include "sweep/core/apis/api.h"

#include <cstdint>
#include <random>

// Its methods, each a path at a known ratio to the fastest's true time: near the margin on both
// sides, far past it, and one as fast on average as the fastest whose reads scatter more.
enum SimulatedMethod {
    methodFastest, // 1.00
    methodPlus2,   // 1.02
    methodPlus3,   // 1.03
    methodPlus4,   // 1.045
    methodPlus5,   // 1.05
    methodPlus7,   // 1.07
    methodPlus10,  // 1.10
    methodPlus30,  // 1.30
    methodTriple,  // 3.00
    methodJittery, // 1.00 on average: most reads faster, one in ten far slower
    simulatedMethodCount
};
// The true mean time of each method against the fastest's, in the order of the enum.
extern const double simulatedRatios[];

// The noise of its reads (--simulated-noise), each as this machine's readback paths scatter:
// every life of a case's surfaces reads at its own pace (a block's duels scatter by 6 to 7 %),
// each read spread a little about it, and each process reads each path at a pace of its own
// (3 %). Steady: that alone; bursty: with an occasional heavy-tailed burst on a read; bimodal:
// each life in one of two modes.
enum SimulatedNoise { noiseSteady, noiseBursty, noiseBimodal, simulatedNoiseCount };
extern const char* const simulatedNoiseNames[]; // "steady", "bursty", "bimodal"

// How a read's time is drawn, for the tests that draw many sweeps' figures without running them:
// the process's pace for a path (the same for every life of it in that process), a life's pace
// (its mode with the bimodal noise), then each read's time about the pace.
double simulatedProcessFactor(std::uint64_t seed, int process, int method);
double simulatedLifeFactor(int noise, std::mt19937_64& from);
double simulatedReadSeconds(int noise, int method, double paceSeconds, std::mt19937_64& from);

// The true mean time a read of the case takes, before any noise, of `format` as the API reads
// it.
double simulatedTrueSeconds(const Case& c, const PixelFormat& format);

// Its row of the registry.
extern const GraphicsApi simulatedApi;
