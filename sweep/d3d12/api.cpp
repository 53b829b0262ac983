// Direct3D 12's row of the registry: its source and methods, its blocks of the grids, and the
// device opened and closed and described by the build's own files (absent.cpp on Linux).
#include "sweep/d3d12/d3d12.h"

const SourceRow d3d12SourceTable[] = {{"texture"}};
static_assert(sizeof d3d12SourceTable / sizeof d3d12SourceTable[0] == d3d12SourceCount,
              "a row a source");

// Rows in the order of enum D3d12Method.
const MethodRow d3d12MethodTable[] = {
    {"readback", 1, true, d3d12SourceTexture, false},
    {"readback-copy-queue", 1, true, d3d12SourceTexture, false},
    {"readback-ring-2", 2, true, d3d12SourceTexture, true},
    {"readback-ring-3", 3, true, d3d12SourceTexture, true},
};
static_assert(sizeof d3d12MethodTable / sizeof d3d12MethodTable[0] == d3d12MethodCount,
              "a row a method");

namespace {

// Among every API the machine has only where the build has Direct3D 12 (CMake says which).
const bool builtHere = KESTRO_D3D12_BUILT != 0;

const std::vector<int> sources = {d3d12SourceTexture};
const std::vector<int> methods = {d3d12Readback, d3d12ReadbackCopyQueue, d3d12ReadbackRing2,
                                  d3d12ReadbackRing3};

// Every method in both 8-bit orders at both sizes, drawn and idle, the ladder of the single
// readback and the ring of 2, and today's formats (10-bit, half-float) by every method at
// 256 x 256; the quick grid, every method and format once at 256 x 256. The formats Direct3D 12
// has a DXGI format for (cases.cpp's table).
std::vector<GridBlock> blocks(bool quick, const ApiOptionValues&) {
    const std::vector<int> todays = formatsNamed({"rgb10a2", "rgba16f"});
    if (quick) {
        return {{sources, formatsNamed({"rgba", "bgra"}), methods, {loadDraw}, squareSizes({256})},
                {sources, todays, methods, {loadDraw}, squareSizes({256})}};
    }
    return {
        {sources, formatsNamed({"rgba", "bgra"}), methods, {loadDraw}, squareSizes({256, 1024})},
        {sources, formatsNamed({"rgba", "bgra"}), methods, {loadIdle}, squareSizes({256, 1024})},
        {sources,
         formatsNamed({"rgba"}),
         {d3d12Readback, d3d12ReadbackRing2},
         {loadDraw},
         squareSizes({1, 16, 64, 256, 512, 1024})},
        {sources, todays, methods, {loadDraw}, squareSizes({256})},
    };
}

std::vector<int> frameSources(const ApiOptionValues&) {
    return sources;
}

// Direct3D 12's row, field by field; its device is opened on the adapter of DXGI's option, which
// Direct3D 11's row carries.
constexpr GraphicsApi d3d12Row() {
    GraphicsApi row{};
    row.name = "d3d12";
    row.title = "Direct3D 12";
    row.namedInLabels = true;
    row.byDefault = builtHere;
    row.sources = d3d12SourceTable;
    row.sourceCount = d3d12SourceCount;
    row.methods = d3d12MethodTable;
    row.methodCount = d3d12MethodCount;
    row.help =
        "Where the machine has Direct3D 12 (Windows; d3d12.dll loaded at run time), its paths run "
        "beside the others without a window: the frame drawn into a render-target texture, then "
        "copied by CopyTextureRegion into a READBACK heap buffer laid out by "
        "GetCopyableFootprints, a fence waited for and the buffer mapped: on the direct queue "
        "(readback), on a copy queue beside it (readback-copy-queue), or on the copy queue into a "
        "ring mapped a frame or two later (readback-ring-2, readback-ring-3); rows from the top "
        "down, every read checked, the GPU's copy timed apart from the CPU's map and memcpy.";
    row.devicesHelp = "";
    row.open = openD3d12;
    row.close = closeD3d12;
    row.blocks = blocks;
    row.frameSources = frameSources;
    row.describe = describeD3d12;
    row.backend = &d3d12Backend;
    return row;
}

} // namespace

constexpr GraphicsApi d3d12Api = d3d12Row();
