// What the files of Direct3D 12's backend share: the device and its queues opened at run time,
// the context that holds them, which the program and the run hold, a case's run as Direct3D 12
// holds it, and what each file does for the others.
#pragma once

// MinGW's headers call the methods that return a struct (a descriptor handle, a resource's
// description) as Direct3D's own ABI does, through a hidden pointer, only with this.
#ifndef WIDL_EXPLICIT_AGGREGATE_RETURNS
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#endif

#include "sweep/core/measuring/backend.h"
#include "sweep/d3d12/d3d12.h"
#include "sweep/dxgi/names.h"

#include <d3d12.h>
#include <d3dcommon.h>
#include <windows.h>

#include <map>
#include <string>

// The device, its two queues with a fence each, and what every case draws with, made by open.
struct D3d12Device {
    HMODULE library = nullptr;  // d3d12.dll
    HMODULE compiler = nullptr; // d3dcompiler_47.dll
    ID3D12Device* device = nullptr;
    D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL_11_0;
    ID3D12CommandQueue* direct = nullptr;
    ID3D12CommandQueue* copy = nullptr;
    ID3D12Fence* directFence = nullptr;
    ID3D12Fence* copyFence = nullptr;
    UINT64 directValue = 0; // the last value each queue was asked to signal
    UINT64 copyValue = 0;
    HANDLE event = nullptr; // waited on for a fence's value
    ID3D12RootSignature* rootSignature = nullptr;
    ID3DBlob* vertexShader = nullptr;
    ID3DBlob* pixelShader = nullptr;
    UINT64 directFrequency = 0; // timestamp ticks a second; 0 where the queue has none
    UINT64 copyFrequency = 0;
    std::string adapter; // what the adapter says of itself
};

// D3D12_QUERY_HEAP_TYPE_COPY_QUEUE_TIMESTAMP, which MinGW's headers do not name yet.
extern const D3D12_QUERY_HEAP_TYPE copyQueueTimestampHeap;

// A fence that has not reached its value after this long counts as a hung read (milliseconds).
extern const DWORD d3d12FenceTimeout;

// Direct3D 12's context as the program and the run hold it: the device its row's open made, and
// what every case shares: a pipeline for each format drawn to, made the first time.
struct D3d12Context {
    D3d12Device device;
    std::map<DXGI_FORMAT, ID3D12PipelineState*> pipelines;
};

// Direct3D 12's part of a case's run (CaseRun::own): a slot a buffer, one for readback and
// readback-copy-queue, the ring's size for a ring.
struct D3d12Run {
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    D3d12Device* device = nullptr; // the context's: its queues' fence values move on
    ID3D12Resource* texture = nullptr;
    ID3D12DescriptorHeap* targets = nullptr;
    ID3D12PipelineState* pipeline = nullptr; // the context's
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    UINT64 bufferBytes = 0;
    bool onCopyQueue = false;
    int slots = 1;
    ID3D12Resource* readback[3] = {};
    ID3D12CommandAllocator* drawAllocators[3] = {};
    ID3D12GraphicsCommandList* drawLists[3] = {};
    ID3D12CommandAllocator* copyAllocators[3] = {};
    ID3D12GraphicsCommandList* copyLists[3] = {};
    ID3D12Fence* slotFence[3] = {}; // the queue's fence the slot's read signals, and its value
    UINT64 slotValue[3] = {};
    bool pending[3] = {};
    UINT64 lastCopy = 0;                // the copy queue's last value: the next draw waits for it
    ID3D12QueryHeap* queries = nullptr; // two timestamps a slot, around the copy
    ID3D12Resource* queryBuffer = nullptr;
    UINT64 frequency = 0;
    double gpuCopy = 0.0;
    long long gpuCopies = 0;
    double hostCopy = 0.0;
};

inline D3d12Run& d3d12Of(const CaseRun& run) {
    return *static_cast<D3d12Run*>(run.own);
}
inline D3d12Device& d3d12DeviceOf(const CaseRun& run) {
    return *d3d12Of(run).device;
}

// A pixel shader of the formats of more than 8 bits a channel (device.cpp's wideShaders) by its
// entry point: "" or why not, with what the compiler said.
std::string compileWidePixelShader(D3d12Device& d3d, const char* entry, ID3DBlob*& code);

// The frame drawn and read (frames.cpp): frame `frame` drawn (unless idle) and copied into its
// slot, and the slot a ring hands over mapped and copied into the client's rows.
void d3d12DrawAndRead(CaseRun& run, long long frame);
// The frame drawn into the texture alone and waited for: an idle case's one frame; "" or why not.
std::string d3d12DrawOnce(CaseRun& run);
// Waits for every slot still in flight, without reading it.
void d3d12Drain(CaseRun& run);
// Every readback buffer filled with fillByte.
void d3d12FillReadback(const CaseRun& run);
// Waits for every slot, and fills every readback buffer: the checked frame's start.
void d3d12RefillReadback(CaseRun& run);
// The GPU's copy time a read by its timestamps, and the CPU's map and memcpy, since the last
// call; kept for `reads` reads.
void d3d12TakeSplit(CaseRun& run, CaseResult* result, long long reads);

// A COM object released once and forgotten, where it was made at all.
template <typename Object> void release(Object*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}
