// DXGI's and Direct3D's values as the lines that name a failure give them, for both Direct3D
// backends.
#pragma once

#include <dxgi.h>
#include <windows.h>

#include <string>

// "E_INVALIDARG" for the results a driver commonly gives, or "HRESULT 0x887a0005".
std::string hresultName(HRESULT result);
// "DXGI_FORMAT_R8G8B8A8_UNORM" for the formats the backends read, or "DXGI_FORMAT_UNKNOWN".
const char* dxgiFormatName(DXGI_FORMAT format);
