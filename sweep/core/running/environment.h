// What was measured, where, and how the grid was shaped: the console's header and the record's
// environment, filled in by the program and by each API's row.
#pragma once

#include "sweep/core/apis/api.h"
#include "sweeprecord/sweeprecord.h"

#include <cstdint>
#include <string>
#include <vector>

// What was measured and how the grid was shaped: the console's header and the record's
// environment.
struct Environment {
    // Each API's part, for the APIs the sweep has cases of, in the registry's order; and what
    // the record has always held of them at their own places (OpenGL's renderer, Vulkan's device).
    std::vector<ApiEnvironment> apiParts;
    RecordEnvironment described;
    std::string date; // UTC, ISO 8601
    std::string programVersion;
    std::uint64_t seed = 0;
    bool quick = false;
    std::string sources, formats, methods, sizes, loads; // as given; "" for the grid's own
    int cases = 0;
    int screeningRounds = 0;
    double secondsPerRound = 0.0;
    double budget = 0.0;
    std::string forFrame; // --for as given; "" without it
    double fps = 0.0;     // --fps; 0 without it
    std::string apis;     // --api as given; "" for every API the machine has
};
