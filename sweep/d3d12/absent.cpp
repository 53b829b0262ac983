// Direct3D 12 where the build has none (Linux): its row says so in one line when asked for, and
// its backend is never reached.
#include "sweep/d3d12/d3d12.h"

std::string openD3d12() {
    return "the Linux build has none (it is Windows' own)";
}

void closeD3d12() {}

void describeD3d12(ApiEnvironment&, RecordEnvironment&) {}

const SweepBackend d3d12Backend = {
    "d3d12", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
