// DXGI's adapters as the Direct3D backends share them: dxgi.dll opened at run time, the adapters
// listed for --list-devices, the one --dxgi-adapter picks, and what runs beneath Direct3D.
#pragma once

#include "sweep/core/apis/api.h"

#include <dxgi.h>

#include <string>

// The option of the adapter the Direct3D cases run on, by its number in --list-devices, which one
// Direct3D backend's row carries for both; the adapter it picks among the run's option values.
extern const ApiOption dxgiAdapterOption;
int dxgiAdapterOf(const ApiOptionValues& values);

// The adapters, a line each: "dxgi N: name (vendor 0x..., device 0x..., N MiB dedicated, driver
// a.b.c.d)". False, with why in `text`, when DXGI is not there or lists none.
bool listDxgiAdapters(std::string& text);
// Adapter `number`, AddRef'd for the caller to Release, and how many there are: "" or why not.
std::string openDxgiAdapter(int number, IDXGIAdapter1*& adapter, int& count);
// "name (vendor 0x10de, device 0x2204, 8192 MiB dedicated, driver 31.0.15.1694)".
std::string dxgiAdapterText(IDXGIAdapter1* adapter);
// What Direct3D 11 runs on: "Wine 8.0's wined3d on OpenGL", "... on Vulkan", or "the Windows
// driver" off Wine.
std::string direct3dRenderer();
// Whether Wine translates Direct3D here.
bool underWine();
