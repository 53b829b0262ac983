// The swap chain's back buffer as a source: a window of the case's size, a swap chain of the
// case's format on it, its back buffer drawn to and copied before each Present.
#include "sweep/d3d11/d3d11run.h"

#include <windows.h>

#include <cstdio>

namespace {

const char windowClass[] = "kestro-sweep Direct3D 11";

// The window of the case's client size; null when there is none to be had.
HWND makeWindow(int width, int height) {
    // A window class is the process's own: registered once for every case.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA type{};
        type.lpfnWndProc = DefWindowProcA;
        type.hInstance = GetModuleHandleA(nullptr);
        type.lpszClassName = windowClass;
        registered = RegisterClassA(&type) != 0;
    }
    RECT frame{0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowA(windowClass, windowClass, WS_OVERLAPPEDWINDOW, 0, 0,
                         frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// The factory that made the device's adapter, which makes its swap chains.
IDXGIFactory* factoryOfDevice(const D3d11Device& dx) {
    IDXGIDevice* device = nullptr;
    IDXGIAdapter* adapter = nullptr;
    IDXGIFactory* factory = nullptr;
    if (SUCCEEDED(
            dx.device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&device))) &&
        SUCCEEDED(device->GetAdapter(&adapter))) {
        adapter->GetParent(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory));
    }
    if (adapter != nullptr) {
        adapter->Release();
    }
    if (device != nullptr) {
        device->Release();
    }
    return factory;
}

} // namespace

std::string makeD3d11SwapChain(CaseRun& run) {
    const D3d11Device& dx = d3d11DeviceOf(run);
    D3d11Run& dr = d3d11Of(run);
    if (run.c.load == loadIdle) {
        return "a back buffer is undefined once presented: an idle frame is read from the target";
    }
    dr.window = makeWindow(run.c.width, run.c.height);
    if (dr.window == nullptr) {
        return "no window for a swap chain here";
    }
    IDXGIFactory* factory = factoryOfDevice(dx);
    if (factory == nullptr) {
        return "the device's DXGI factory is not there";
    }
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc.Width = static_cast<UINT>(run.c.width);
    desc.BufferDesc.Height = static_cast<UINT>(run.c.height);
    desc.BufferDesc.Format = dr.format;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 1;
    desc.OutputWindow = dr.window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    HRESULT result = factory->CreateSwapChain(dx.device, &desc, &dr.swapChain);
    factory->Release();
    if (SUCCEEDED(result)) {
        result = dr.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D),
                                         reinterpret_cast<void**>(&dr.target));
    }
    if (FAILED(result)) {
        return "making a swap chain of " + std::to_string(run.c.width) + "x" +
               std::to_string(run.c.height) + " failed: " + hresultName(result);
    }
    return "";
}

void presentD3d11(CaseRun& run) {
    const HRESULT result = d3d11Of(run).swapChain->Present(0, 0);
    if (FAILED(result)) {
        run.failed = "Present failed: " + hresultName(result);
    }
}

void releaseD3d11SwapChain(D3d11Run& dr) {
    if (dr.swapChain != nullptr) {
        dr.swapChain->Release();
        dr.swapChain = nullptr;
    }
    if (dr.window != nullptr) {
        DestroyWindow(dr.window);
        dr.window = nullptr;
    }
}
