// Direct3D 11's sources, methods and help, and its row's fields that hold them, the same in the
// Windows build and in the row a Linux build keeps of it.
#include "sweep/d3d11/d3d11.h"

const SourceRow d3d11SourceTable[] = {{"target"}, {"swapchain"}};
static_assert(sizeof d3d11SourceTable / sizeof d3d11SourceTable[0] == d3d11SourceCount,
              "a row a source");

// Rows in the order of enum D3d11Method.
const MethodRow d3d11MethodTable[] = {
    {"staging", 1, true, -1, false},
    {"staging-ring-2", 2, true, -1, true},
    {"staging-ring-3", 3, true, -1, true},
};
static_assert(sizeof d3d11MethodTable / sizeof d3d11MethodTable[0] == d3d11MethodCount,
              "a row a method");

const char* const d3d11Help =
    "On Windows, Direct3D 11's paths run beside the others' (--api d3d11): the frame drawn into "
    "a render-target texture (target) or a window's swap chain's back buffer, presented after each "
    "copy (swapchain), on the DXGI adapter --dxgi-adapter picks, copied into a "
    "staging texture and mapped at once (staging), or into a ring of two or three mapped a frame "
    "or two later, after each one's event query (staging-ring-2, staging-ring-3; a driver that "
    "ignores D3D11_MAP_FLAG_DO_NOT_WAIT and blocks is said on the case's line); rows from the top "
    "down, every read checked, the GPU's copy timed apart from the CPU's map and memcpy where "
    "the timestamps are plausible. The Linux build has no Direct3D.";

GraphicsApi d3d11RowOfEveryBuild() {
    GraphicsApi row{};
    row.name = "d3d11";
    row.title = "Direct3D 11";
    row.namedInLabels = true;
    row.sources = d3d11SourceTable;
    row.sourceCount = d3d11SourceCount;
    row.methods = d3d11MethodTable;
    row.methodCount = d3d11MethodCount;
    row.help = d3d11Help;
    row.devicesHelp = "";
    return row;
}
