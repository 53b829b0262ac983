// An HRESULT as the lines that name a failed Direct3D or DXGI call give it.
#pragma once

#include <windows.h>

#include <string>

// "E_INVALIDARG" for the results a driver commonly gives, or "HRESULT 0x887a0005".
std::string hresultName(HRESULT result);
