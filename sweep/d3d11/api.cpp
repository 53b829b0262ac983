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
std::vector<GridBlock> blocks(bool quick) {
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

std::vector<int> frameSources() {
    return sources;
}

// Its context with the device opened, which its backend's prepare fills in.
void* open(std::string& why) {
    auto* context = new D3d11Context();
    why = openD3d11(context->device);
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

} // namespace

const GraphicsApi d3d11Api = {
    "d3d11",
    "Direct3D 11",
    true,
    true,
    d3d11SourceTable,
    d3d11SourceCount,
    d3d11MethodTable,
    d3d11MethodCount,
    &dxgiAdapterOption,
    1,
    d3d11Help,
    "DXGI's adapters (number, name, vendor and device ids, dedicated memory, driver version)",
    nullptr,
    listDxgiAdapters,
    open,
    close,
    blocks,
    frameSources,
    nullptr,
    nullptr,
    describe,
    nullptr,
    nullptr,
    &d3d11Backend,
    d3d11ReadsAs,
};
