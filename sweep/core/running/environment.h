// What was measured, where, and how the grid was shaped: the console's header and the record's
// environment, filled in by the program and by each API's backend.
#pragma once

#include "sweeprecord/sweeprecord.h"

#include <cstdint>
#include <string>

// What was measured and how the grid was shaped: the console's header and the record's
// environment.
struct Environment {
    std::string vendor, renderer, version;
    std::string platform; // "glx", "wgl", "egl-device" or "egl-surfaceless"
    bool direct = true;   // false for an indirect GLX context (through the X server)
    // EGL's device: "software" or its DRM node, and its number on egl-device (-1 elsewhere) of
    // how many there are; "" on glx and wgl, where the window system chooses.
    std::string device;
    int deviceNumber = -1;
    int devices = 0;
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
    RecordVulkan vulkan;  // its device is "" without Vulkan's cases
};
