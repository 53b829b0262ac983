// Direct3D 11's row in a build without it (Linux): its names known, its cases only asked for by
// name, and then refused in one line.
#include "sweep/d3d11/d3d11.h"

namespace {

void* open(const ApiOptionValues&, std::string& why) {
    why = "the Linux build has none: it runs in the Windows build";
    return nullptr;
}

std::vector<GridBlock> noBlocks(bool, const ApiOptionValues&) {
    return {};
}

std::vector<int> noSources(const ApiOptionValues&) {
    return {};
}

// The row of an API this build lacks: its names and help, not among every API the machine has,
// opened only to say why not, no backend.
GraphicsApi d3d11Row() {
    GraphicsApi row = d3d11RowOfEveryBuild();
    row.byDefault = false;
    row.open = open;
    row.blocks = noBlocks;
    row.frameSources = noSources;
    return row;
}

} // namespace

const GraphicsApi d3d11Api = d3d11Row();
