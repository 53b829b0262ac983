// Direct3D 11's row in a build without it (Linux): its names known, its cases only asked for by
// name, and then refused in one line.
#include "sweep/d3d11/d3d11.h"

namespace {

void* open(std::string& why) {
    why = "the Linux build has none: it runs in the Windows build";
    return nullptr;
}

std::vector<GridBlock> noBlocks(bool) {
    return {};
}

std::vector<int> noSources() {
    return {};
}

} // namespace

const GraphicsApi d3d11Api = {
    "d3d11",          "Direct3D 11",    true,    false,   d3d11SourceTable, d3d11SourceCount,
    d3d11MethodTable, d3d11MethodCount, nullptr, 0,       d3d11Help,        "",
    nullptr,          nullptr,          open,    nullptr, noBlocks,         noSources,
    nullptr,          nullptr,          nullptr, nullptr, nullptr,          nullptr,
    nullptr,
};
