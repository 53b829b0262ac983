// Direct3D 11's row of the registry in the Windows build: its sources and methods, the DXGI
// adapter's option, its blocks of the grids, the device opened and closed, and what the adapter and
// the device say of themselves.
#include "sweep/d3d11/d3d11.h"

#include "sweep/d3d11/d3d11run.h"
#include "sweep/dxgi/dxgi.h"

namespace {

const std::vector<int> sources = {d3d11SourceTarget, d3d11SourceSwapchain};
const std::vector<int> methods = {d3d11MethodStaging, d3d11MethodRing2, d3d11MethodRing3};

// The formats of today's frames, 10-bit and half-float, drawn from images of their precision.
std::vector<int> todaysFormats() {
    return formatsNamed({"rgb10a2", "rgba16f"});
}

// Every source and method in both 8-bit orders at both sizes, drawn, and idle from the target (a
// back buffer is undefined once presented), the padded rows, and today's formats at 256 x 256; the
// quick grid, every source and method once at 256 x 256, and today's formats from the target by
// the single copy and a ring.
std::vector<GridBlock> blocks(bool quick, const ApiOptionValues&) {
    if (quick) {
        return {
            {sources, formatsNamed({"rgba", "bgra"}), methods, {loadDraw}, squareSizes({256})},
            {{d3d11SourceTarget},
             todaysFormats(),
             {d3d11MethodStaging, d3d11MethodRing2},
             {loadDraw},
             squareSizes({256})},
        };
    }
    return {
        {sources, formatsNamed({"rgba", "bgra"}), methods, {loadDraw}, squareSizes({256, 1024})},
        {{d3d11SourceTarget},
         formatsNamed({"rgba", "bgra"}),
         methods,
         {loadIdle},
         squareSizes({256, 1024})},
        {sources, formatsNamed({"rgba"}), methods, {loadDraw}, paddedRows()},
        {sources, todaysFormats(), methods, {loadDraw}, squareSizes({256})},
    };
}

std::vector<int> frameSources(const ApiOptionValues&) {
    return sources;
}

// Its context with the device opened on the adapter DXGI's option picks, which its backend's
// prepare fills in.
void* open(const ApiOptionValues& values, std::string& why) {
    auto* context = new D3d11Context();
    why = openD3d11(context->device, dxgiAdapterOf(values));
    if (!why.empty()) {
        delete context;
        return nullptr;
    }
    return context;
}

void close(void* context) {
    auto* d3d11 = static_cast<D3d11Context*>(context);
    closeD3d11(d3d11->device);
    delete d3d11;
}

void describe(void* context, ApiEnvironment& own, RecordEnvironment&) {
    const D3d11Device& dx = static_cast<const D3d11Context*>(context)->device;
    own.lines.push_back({"Direct3D 11", "adapter " + std::to_string(dx.adapterNumber) + " of " +
                                            std::to_string(dx.adapters) + ": " + dx.adapter +
                                            ", feature level " + featureLevelText(dx.level)});
    own.lines.push_back({"Direct3D 11 runs on", dx.renderer});
    own.identity = dx.adapter.substr(0, dx.adapter.find(" ("));
}

// Direct3D 11's row, field by field: it carries DXGI's option for both Direct3D APIs.
GraphicsApi d3d11Row() {
    GraphicsApi row = d3d11RowOfEveryBuild();
    row.byDefault = true;
    row.options = &dxgiAdapterOption;
    row.optionCount = 1;
    row.devicesHelp =
        "DXGI's adapters (number, name, vendor and device ids, dedicated memory, driver version)";
    row.listDevices = listDxgiAdapters;
    row.open = open;
    row.close = close;
    row.blocks = blocks;
    row.frameSources = frameSources;
    row.describe = describe;
    row.backend = &d3d11Backend;
    row.readsAs = d3d11ReadsAs;
    return row;
}

} // namespace

const GraphicsApi d3d11Api = d3d11Row();
