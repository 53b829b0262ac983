// A graphics API that only simulates: its paths have known true times a read, at known ratios to
// the fastest, and a chosen noise, on a clock of its own that each read advances; no graphics
// header, no real time waited. It is in the registry, but only --api simulated asks for it, so
// that the sweep's answer can be tested against a truth it knows, with seeded runs.
#pragma once

#include "sweep/core/apis/api.h"

#include <random>

// Its methods, each a path at a known ratio to the fastest's true time.
enum SimulatedMethod {
    methodFastest, // 1.00
    methodPlus2,   // 1.02
    methodPlus5,   // 1.05
    methodPlus7,   // 1.07
    methodPlus10,  // 1.10
    methodPlus30,  // 1.30
    methodTriple,  // 3.00
    simulatedMethodCount
};
// The true time of each method against the fastest's, in the order of the enum.
extern const double simulatedRatios[];

// The noise of its reads (--simulated-noise): steady, a small log-normal spread of each read;
// bursty, the same with an occasional heavy-tailed burst; bimodal, each run in one of two modes.
enum SimulatedNoise { noiseSteady, noiseBursty, noiseBimodal, simulatedNoiseCount };
extern const char* const simulatedNoiseNames[]; // "steady", "bursty", "bimodal"

// How a read's time is drawn, for the tests that draw many sweeps' figures without running them:
// a run's mode (the slow mode's factor, with the bimodal noise, or 1), then each read's time.
double simulatedRunMode(int noise, std::mt19937_64& from);
double simulatedReadSeconds(int noise, double trueSeconds, double mode, std::mt19937_64& from);

// The true time a read of the case takes, before any noise, of `format` as the API reads it.
double simulatedTrueSeconds(const Case& c, const PixelFormat& format);

// Its row of the registry.
extern const GraphicsApi simulatedApi;
