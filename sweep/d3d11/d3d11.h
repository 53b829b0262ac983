// Direct3D 11's side of the sweep as the program sees it: its sources and methods, its row of the
// registry (the Windows build's, or on Linux the row of an API this build lacks), and Direct3D 11
// as a backend.
#pragma once

#include "sweep/core/apis/api.h"
#include "sweep/core/measuring/backend.h"

// Direct3D 11's sources: a render-target texture, drawn to; a swap chain's back buffer, drawn to,
// copied and presented.
enum D3d11Source { d3d11SourceTarget, d3d11SourceSwapchain, d3d11SourceCount };
// Its methods. staging: CopyResource into a staging texture, mapped at once; staging-ring-2 and
// staging-ring-3: a ring of staging textures, each mapped a frame or two later, after its event.
enum D3d11Method { d3d11MethodStaging, d3d11MethodRing2, d3d11MethodRing3, d3d11MethodCount };
// Their rows, in the order of the enums, and the help's paragraph: the same in every build.
extern const SourceRow d3d11SourceTable[];
extern const MethodRow d3d11MethodTable[];
extern const char* const d3d11Help;
// Direct3D 11's row of the registry, and what every build's row holds: its names, sources,
// methods and help, field by field, to which each build's file adds the rest.
extern const GraphicsApi d3d11Api;
GraphicsApi d3d11RowOfEveryBuild();

// Direct3D 11 as the sweep's backend, once its device is open (Windows only).
extern const SweepBackend d3d11Backend;
