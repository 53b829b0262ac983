// Direct3D 12 where the build has none (Linux): its row says so in one line when asked for, and
// its backend is never reached.
#include "sweep/d3d12/d3d12.h"

void* openD3d12(const ApiOptionValues&, std::string& why) {
    why = "the Linux build has none (it is Windows' own)";
    return nullptr;
}

void closeD3d12(void*) {}

void describeD3d12(void*, ApiEnvironment&, RecordEnvironment&) {}

const SweepBackend d3d12Backend = {
    "d3d12", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
