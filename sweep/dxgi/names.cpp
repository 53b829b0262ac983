// DXGI's and Direct3D's values as both Direct3D backends name them.
#include "sweep/dxgi/names.h"

#include <cstdio>

// Results without a case print as eight hex digits of the unsigned bits.
std::string hresultName(HRESULT result) {
    switch (result) {
    case E_INVALIDARG:
        return "E_INVALIDARG";
    case E_OUTOFMEMORY:
        return "E_OUTOFMEMORY";
    case E_NOTIMPL:
        return "E_NOTIMPL";
    case E_FAIL:
        return "E_FAIL";
    case DXGI_ERROR_UNSUPPORTED:
        return "DXGI_ERROR_UNSUPPORTED";
    case DXGI_ERROR_DEVICE_REMOVED:
        return "DXGI_ERROR_DEVICE_REMOVED";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "HRESULT 0x%08lx", static_cast<unsigned long>(result));
        return text;
    }
    }
}

// Only these four formats are named. Every other value, including formats DXGI does define, comes
// back as DXGI_FORMAT_UNKNOWN, so that name in a message need not mean the value was zero. The
// names are string literals, valid for the whole run.
const char* dxgiFormatName(DXGI_FORMAT format) {
    switch (format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
        return "DXGI_FORMAT_R8G8B8A8_UNORM";
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        return "DXGI_FORMAT_B8G8R8A8_UNORM";
    case DXGI_FORMAT_R10G10B10A2_UNORM:
        return "DXGI_FORMAT_R10G10B10A2_UNORM";
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        return "DXGI_FORMAT_R16G16B16A16_FLOAT";
    default:
        return "DXGI_FORMAT_UNKNOWN";
    }
}
