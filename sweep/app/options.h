// kestro-sweep's command line: its options and their help, and the command line as given.
#pragma once

#include "sweep/core/apis/api.h"
#include "sweep/core/running/keep.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The exit status of a wrong command line, or of an API that cannot be used.
constexpr int usageStatus = 2;

// The command line as given.
struct CommandLine {
    bool quick = false;
    bool list = false;
    double seconds = 0.0;
    double budget = 0.0;
    std::uint64_t seed = 0;
    bool seedGiven = false;
    int screeningRounds = 0; // 0: not given
    std::string apis, sources, formats, methods, sizes, loads;
    std::string forFrame;
    double fps = 0.0;
    bool listDevices = false;
    bool workers = false; // --workers: measured in fresh worker processes
    int worker = 0;       // --worker N: this process is worker N of a sweep
    std::array<std::string, keptFileCount> files;
    // The APIs' own options, a value for each row of every API's in the registry.
    ApiOptionValues apiOptions;
};

// The command line parsed into `line`, with its help and version: the exit status, or -1 to go on.
int parseCommandLine(CommandLine& line, int argc, char** argv);

// "OpenGL", "OpenGL and Vulkan": the APIs' titles.
std::string titlesOf(const std::vector<const GraphicsApi*>& apis);
