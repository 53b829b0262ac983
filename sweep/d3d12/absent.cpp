// Direct3D 12 where the build has none (Linux): its row says so in one line when asked for, and
// its backend is never reached.
#include "sweep/d3d12/d3d12.h"

void* openD3d12(const ApiOptionValues&, std::string& why) {
    why = "the Linux build has none (it is Windows' own)";
    return nullptr;
}

void closeD3d12(void*) {}

void describeD3d12(void*, ApiEnvironment&, RecordEnvironment&) {}

namespace {

// Named only: no case of an API that does not open is ever made.
constexpr SweepBackend absentRow() {
    SweepBackend row{};
    row.api = "d3d12";
    return row;
}

} // namespace

constexpr SweepBackend d3d12Backend = absentRow();
