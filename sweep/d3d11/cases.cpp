// Direct3D 11 as the sweep's backend: the grid's formats in DXGI's words, what keeps a case from
// running on the device, a case's run made and released, the context made and freed, and its row.
#include "sweep/d3d11/d3d11run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The DXGI format a case draws to and copies, for each of the grid's formats that has one, and
// the grid's format whose bytes the frame images it is drawn from hold (that row's DXGI format is
// theirs): 8-bit RGBA for the 8-bit formats, the format itself for those of more bits.
struct FormatRow {
    const char* format; // the grid's name (pixelFormats)
    DXGI_FORMAT dxgi;
    const char* image;
};
const FormatRow formatRows[] = {
    {"rgba", DXGI_FORMAT_R8G8B8A8_UNORM, "rgba"},
    {"bgra", DXGI_FORMAT_B8G8R8A8_UNORM, "rgba"},
    // The same bytes as BGRA ones on a little-endian machine.
    {"bgra-rev", DXGI_FORMAT_B8G8R8A8_UNORM, "rgba"},
    // R in the lowest 10 bits of one 32-bit value and alpha in the top 2, as the grid's
    // UNSIGNED_INT_2_10_10_10_REV; drawn from images of their own precision, so that the shader
    // writes back each texel's own value k/1023 (k/3) and no driver rounds it either way. Drawn
    // from the 8-bit images, both of Wine's renderers (llvmpipe, lavapipe) round c/255 toward zero
    // (49/255 as 196 for 196.58, and the half below the nearest); Direct3D allows a conversion
    // to 10 bits 0.6 of a step off, so a right read of c/255 is not one rounding.
    {"rgb10a2", DXGI_FORMAT_R10G10B10A2_UNORM, "rgb10a2"},
    // Half floats, written back as the images hold them: every value is a half already.
    {"rgba16f", DXGI_FORMAT_R16G16B16A16_FLOAT, "rgba16f"},
};

const FormatRow* formatRowNamed(const char* name) {
    for (const FormatRow& row : formatRows) {
        if (std::strcmp(row.format, name) == 0) {
            return &row;
        }
    }
    return nullptr;
}

const FormatRow* formatRowOf(int format) {
    return formatRowNamed(pixelFormats[format].name);
}

// Why the case cannot run on this device before anything is made, or "".
std::string caseProblem(const CaseRun& run, const D3d11Context& context) {
    const D3d11Device& dx = context.device;
    const Case& c = run.c;
    if (isDepthFormat(c.format)) {
        return "Direct3D 11's frame here has no depth buffer: depth is read through OpenGL";
    }
    const FormatRow* row = formatRowOf(c.format);
    if (row == nullptr) {
        return "Direct3D 11 has no DXGI format here that hands over " + formatLabel(c.format);
    }
    UINT support = 0;
    const UINT needs = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET;
    if (FAILED(dx.device->CheckFormatSupport(row->dxgi, &support)) || (support & needs) != needs) {
        return std::string("the device cannot draw to ") + dxgiFormatName(row->dxgi) +
               " and copy it";
    }
    const FormatRow* image = formatRowNamed(row->image);
    const UINT loads = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_SHADER_LOAD;
    if (FAILED(dx.device->CheckFormatSupport(image->dxgi, &support)) ||
        (support & loads) != loads) {
        return std::string("the device cannot load the frame images' texels of ") +
               dxgiFormatName(image->dxgi);
    }
    if (c.width > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION ||
        c.height > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION) {
        return "Direct3D 11's textures are " +
               std::to_string(D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION) + " wide at most";
    }
    if (!context.shaderProblem.empty()) {
        return context.shaderProblem;
    }
    return "";
}

// The target and its view, a staging texture a slot; "" or why not.
std::string makeTextures(CaseRun& run) {
    const D3d11Device& dx = d3d11DeviceOf(run);
    D3d11Run& dr = d3d11Of(run);
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(run.c.width);
    desc.Height = static_cast<UINT>(run.c.height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = dr.format;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    HRESULT result = S_OK;
    if (run.c.source == d3d11SourceSwapchain) {
        std::string problem = makeD3d11SwapChain(run);
        if (!problem.empty()) {
            return problem;
        }
    } else {
        result = dx.device->CreateTexture2D(&desc, nullptr, &dr.target);
    }
    if (SUCCEEDED(result)) {
        result = dx.device->CreateRenderTargetView(dr.target, nullptr, &dr.targetView);
    }
    const int constants[4] = {run.c.height, 0, 0, 0};
    const D3D11_BUFFER_DESC buffer{
        sizeof constants, D3D11_USAGE_IMMUTABLE, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA data{constants, 0, 0};
    if (SUCCEEDED(result)) {
        result = dx.device->CreateBuffer(&buffer, &data, &dr.constants);
    }
    if (FAILED(result)) {
        return "making the render target failed: " + hresultName(result);
    }
    // Written by the CPU too: filled before the checked frame, so that a copy that never came
    // shows.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
    for (int s = 0; s < dr.slots; ++s) {
        result = dx.device->CreateTexture2D(&desc, nullptr, &dr.staging[s]);
        if (FAILED(result)) {
            return "making a staging texture failed: " + hresultName(result);
        }
    }
    return "";
}

// An event a slot; a disjoint query and two timestamps a slot where the device gives them.
std::string makeQueries(const CaseRun& run) {
    const D3d11Device& dx = d3d11DeviceOf(run);
    D3d11Run& dr = d3d11Of(run);
    D3D11_QUERY_DESC event{D3D11_QUERY_EVENT, 0};
    D3D11_QUERY_DESC disjoint{D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
    D3D11_QUERY_DESC stamp{D3D11_QUERY_TIMESTAMP, 0};
    bool timed = true;
    for (int s = 0; s < dr.slots; ++s) {
        const HRESULT result = dx.device->CreateQuery(&event, &dr.events[s]);
        if (FAILED(result)) {
            return "making an event query failed: " + hresultName(result);
        }
        timed = timed && SUCCEEDED(dx.device->CreateQuery(&disjoint, &dr.disjoint[s])) &&
                SUCCEEDED(dx.device->CreateQuery(&stamp, &dr.stamps[s][0])) &&
                SUCCEEDED(dx.device->CreateQuery(&stamp, &dr.stamps[s][1]));
    }
    if (!timed) {
        // Untimed: the split then says "gpu copy none".
        for (int s = 0; s < dr.slots; ++s) {
            for (ID3D11Query** query : {&dr.disjoint[s], &dr.stamps[s][0], &dr.stamps[s][1]}) {
                if (*query != nullptr) {
                    (*query)->Release();
                    *query = nullptr;
                }
            }
        }
    }
    return "";
}

std::string make(void* context, CaseRun& run) {
    run.own = new D3d11Run();
    D3d11Run& dr = d3d11Of(run);
    D3d11Context& d3d11 = *static_cast<D3d11Context*>(context);
    dr.context = &d3d11;
    run.target.depthBits = 0;
    run.target.rowsFromTop = true;
    const FormatRow* row = formatRowOf(run.c.format);
    dr.format = row != nullptr ? row->dxgi : DXGI_FORMAT_UNKNOWN;
    dr.slots = std::max(1, run.ringSize);
    std::string problem = caseProblem(run, d3d11);
    if (problem.empty()) {
        problem = makeTextures(run);
    }
    if (problem.empty()) {
        const FormatRow* image = formatRowNamed(row->image);
        problem = useFrameTextures(d3d11, FrameSize{run.c.width, run.c.height, image->dxgi},
                                   formatsNamed({image->format})[0], dr.frames);
    }
    if (problem.empty()) {
        problem = makeQueries(run);
    }
    if (!problem.empty()) {
        return problem;
    }
    if (run.ringSize > 1) {
        dr.doNotWaitHonoured = probeD3d11DoNotWait(run);
    }
    fillD3d11Staging(run);
    if (run.c.load == loadIdle) {
        // The frame is drawn once; each read copies it again.
        drawD3d11Frame(run, 0);
    }
    return "";
}

template <typename T> void release(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

void releaseRun(CaseRun& run) {
    if (run.own == nullptr) {
        return;
    }
    const D3d11Device& dx = d3d11DeviceOf(run);
    D3d11Run& dr = d3d11Of(run);
    drainD3d11(run);
    for (int s = 0; s < 3; ++s) {
        release(dr.staging[s]);
        release(dr.events[s]);
        release(dr.disjoint[s]);
        release(dr.stamps[s][0]);
        release(dr.stamps[s][1]);
    }
    release(dr.constants);
    release(dr.targetView);
    release(dr.target);
    releaseD3d11SwapChain(dr);
    dx.context->ClearState();
    delete &dr;
    run.own = nullptr;
}

// Each frame binds all it draws with: a case's textures and queries live beside any other's.
bool canRunBeside(const Case&) {
    return true;
}

// The context its row's open made, with the device, filled in.
void* prepare(void* opened, PreferredFormat&) {
    auto* context = static_cast<D3d11Context*>(opened);
    prepareShaders(*context);
    return context;
}

std::string noError() {
    return "";
}

void releaseAll(void* context) {
    auto* d3d11 = static_cast<D3d11Context*>(context);
    if (d3d11->device.device != nullptr) {
        d3d11->device.context->ClearState();
        releaseD3d11Context(*d3d11);
    }
    closeD3d11(d3d11->device);
    delete d3d11;
}

} // namespace

int d3d11ReadsAs(int format) {
    const FormatRow* own = format < preferredFormat ? formatRowOf(format) : nullptr;
    for (int f = 0; f < format && own != nullptr; ++f) {
        const FormatRow* other = formatRowOf(f);
        if (other != nullptr && other->dxgi == own->dxgi) {
            return f;
        }
    }
    return format;
}

namespace {

// Direct3D 11's cases, field by field: each call's failure goes to the run, and nothing stays
// bound.
constexpr SweepBackend d3d11BackendRow() {
    SweepBackend row{};
    row.api = "d3d11";
    row.prepare = prepare;
    row.canRunBeside = canRunBeside;
    row.takeError = noError;
    row.release = releaseAll;
    row.make = make;
    row.frame = drawAndReadD3d11;
    row.refill = refillD3d11Staging;
    row.finish = drainD3d11;
    row.takeSplit = takeD3d11Split;
    row.releaseRun = releaseRun;
    return row;
}

} // namespace

constexpr SweepBackend d3d11Backend = d3d11BackendRow();
