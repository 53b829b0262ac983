// Direct3D 12's side of the sweep as the program sees it: its source and methods, and its row of
// the registry. d3d12.dll is loaded at run time, so the program starts where it is absent; the
// Linux build has the row and says Direct3D 12 is not there.
#pragma once

#include "sweep/core/apis/api.h"
#include "sweep/core/measuring/backend.h"

#include <string>

// Direct3D 12's one source: a texture drawn to as a render target.
enum D3d12Source { d3d12SourceTexture, d3d12SourceCount };
// Its methods: CopyTextureRegion into a READBACK heap buffer laid out by GetCopyableFootprints,
// then a fence waited for and the buffer mapped. readback copies on the direct queue that drew
// the frame; readback-copy-queue and the rings copy on a copy queue beside it, as programs that
// overlap their reads do; a ring maps the slot copied one or two frames earlier, each slot with
// its own fence value.
enum D3d12Method {
    d3d12Readback,
    d3d12ReadbackCopyQueue,
    d3d12ReadbackRing2,
    d3d12ReadbackRing3,
    d3d12MethodCount
};
// Their rows, in the order of the enums.
extern const SourceRow d3d12SourceTable[];
extern const MethodRow d3d12MethodTable[];
// Direct3D 12's row of the registry.
extern const GraphicsApi d3d12Api;

// Opens d3d12.dll and d3dcompiler_47.dll, makes the device on the adapter DXGI's option in
// `values` picks, its queues, fences, root signature and shaders: "" or one line of why Direct3D
// 12 is not there. Its context, which holds them; null with why in `why` when it is not there.
void* openD3d12(const ApiOptionValues& values, std::string& why);
// Frees them and the context.
void closeD3d12(void* context);
// The header's and the record's lines: the adapter, the feature level, the timestamps.
void describeD3d12(void* context, ApiEnvironment& own, RecordEnvironment& record);
// Direct3D 12 as the sweep's backend, once openD3d12 has succeeded.
extern const SweepBackend d3d12Backend;
