// What the files of Direct3D 11's backend share: the device and the context that holds it, which
// the program and the run hold, a case's run as Direct3D 11 holds it, and what each file does for
// the others.
#pragma once

#include "sweep/core/measuring/backend.h"
#include "sweep/d3d11/d3d11.h"
#include "sweep/dxgi/names.h"

#include <d3d11.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

// The device on the chosen adapter, opened once (device.cpp), and the libraries loaded for it.
struct D3d11Device {
    HMODULE d3d11Dll = nullptr;
    HMODULE compilerDll = nullptr; // once the shaders are compiled
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    int adapterNumber = 0;
    int adapters = 0;
    std::string adapter;  // dxgiAdapterText
    std::string renderer; // direct3dRenderer
};

// Opens adapter `adapterNumber` (--dxgi-adapter's) and a device on it: "" or why not.
std::string openD3d11(D3d11Device& dx, int adapterNumber);
void closeD3d11(D3d11Device& dx);
// "11_1".
std::string featureLevelText(D3D_FEATURE_LEVEL level);

// The frame images of one size and DXGI format, made once, each with its view for the pixel
// shader.
struct FrameSize {
    int width = 0;
    int height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    bool operator<(const FrameSize& other) const {
        return std::tie(width, height, format) < std::tie(other.width, other.height, other.format);
    }
};
struct FrameTextures {
    std::vector<ID3D11Texture2D*> textures;
    std::vector<ID3D11ShaderResourceView*> views;
};

// Direct3D 11's context as the program and the run hold it: the device its row's open made, the
// shaders every case draws with, and the frame images kept from case to case.
struct D3d11Context {
    D3d11Device device;
    ID3D11VertexShader* vertex = nullptr;
    ID3D11PixelShader* pixel = nullptr;
    std::string shaderProblem; // why the shaders could not be made, or ""
    std::map<FrameSize, FrameTextures> frames;
};

// The shaders compiled by D3DCompile (device.cpp); why not in shaderProblem.
void prepareShaders(D3d11Context& context);
// The frame images of a size and format, made the first time from the pixels a read of the
// grid's format `image` hands over (patternImageAs); "" or why they cannot be.
std::string useFrameTextures(D3d11Context& context, const FrameSize& size, int image,
                             const FrameTextures*& out);
void releaseD3d11Context(D3d11Context& context);

// Direct3D 11's part of a case's run (CaseRun::own): a staging texture, event and timestamps a
// slot, one for staging, the ring's size for a ring.
struct D3d11Run {
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    const D3d11Context* context = nullptr;
    const FrameTextures* frames = nullptr;
    ID3D11Texture2D* target = nullptr; // the render target, or the swap chain's back buffer
    HWND window = nullptr;             // the swap chain's
    IDXGISwapChain* swapChain = nullptr;
    ID3D11RenderTargetView* targetView = nullptr;
    ID3D11Buffer* constants = nullptr; // the target's height, for the pixel shader
    ID3D11Texture2D* staging[3] = {};
    ID3D11Query* events[3] = {};
    ID3D11Query* disjoint[3] = {};
    ID3D11Query* stamps[3][2] = {};
    bool pending[3] = {};
    int slots = 1;
    bool doNotWaitHonoured = true; // as the probe in make found it, for a ring
    double gpuCopy = 0.0;
    long long gpuCopies = 0;
    long long implausibleCopies = 0; // timestamps read that no copy could give
    double implausibleSeconds = 0.0; // the last of them
    double hostCopy = 0.0;
};

inline D3d11Run& d3d11Of(const CaseRun& run) {
    return *static_cast<D3d11Run*>(run.own);
}
inline const D3d11Device& d3d11DeviceOf(const CaseRun& run) {
    return d3d11Of(run).context->device;
}

// The swap chain's window and back buffer as the case's target (swapchain.cpp): "" or why not.
std::string makeD3d11SwapChain(CaseRun& run);
// The back buffer presented; a failure is the run's.
void presentD3d11(CaseRun& run);
void releaseD3d11SwapChain(D3d11Run& dr);

// The first of the table's formats of the same DXGI format as `format` (BGRA bytes for their
// 8_8_8_8_REV packing), or `format` itself: its row's readsAs.
int d3d11ReadsAs(int format);

// The frame drawn into the target (frames.cpp).
void drawD3d11Frame(const CaseRun& run, long long frame);
// One frame: drawn (unless idle) and read by the case's method.
void drawAndReadD3d11(CaseRun& run, long long frame);
// Waits for every copy still in flight, without reading it.
void drainD3d11(CaseRun& run);
// Every staging texture's rows filled with fillByte, the copy still to come.
void fillD3d11Staging(CaseRun& run);
// Waits for every copy, and fills every staging texture: the checked frame's start.
void refillD3d11Staging(CaseRun& run);
// Whether Map with D3D11_MAP_FLAG_DO_NOT_WAIT says "still drawing" of a copy just issued.
bool probeD3d11DoNotWait(const CaseRun& run);
// The GPU's copy time a read by its timestamps, and the CPU's map and memcpy, since the last call;
// kept for `reads` reads, with what the run's maps and timestamps were like in the case's detail.
void takeD3d11Split(CaseRun& run, CaseResult* result, long long reads);
