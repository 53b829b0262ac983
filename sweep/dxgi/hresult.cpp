// An HRESULT as both Direct3D backends name a failed call's result.
#include "sweep/dxgi/hresult.h"

#include <dxgi.h>

#include <cstdio>

// Six common results get their names. Any other result prints as eight hex digits of its unsigned
// bits, so a failure's high bit shows as hex rather than as a sign.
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
