/* A d3d11.dll of the tests' own that makes Direct3D 11 hand back wrong reads. Put beside the .exe
 * with WINEDLLOVERRIDES="d3d11=n,b", it is the one the program loads: its D3D11CreateDevice makes
 * the device with the system's d3d11.dll and patches the immediate context's table of calls.
 * KESTRO_D3D11_FAULT, read when a device is made, says what goes wrong on it:
 * swap: each Map for reading trades the first and third byte of every 4-byte texel it hands over,
 * red and blue.
 * shortrow: each CopyResource of a 2D texture copies a box one texel narrower, so that every row
 * the staging texture holds is one texel short.
 * stale: copies from one texture one after another into different textures make a rotation; a
 * copy into the texture copied into just before, a copy from another texture, or a Map for
 * writing (the program fills its staging textures before a checked frame) starts a new one. A copy
 * into a texture the rotation already holds is dropped, so that a ring hands back old frames from
 * its first turn on, where a single staging texture is never touched. Resources
 * are compared by address only: one from an earlier call may be gone, so it is never called.
 * Anything else, or nothing: every call passes through as it came.
 * With KESTRO_D3D11_FAULT_LOG set to a file, each device made appends a line naming its fault
 * (swap, shortrow, stale or none), for a test to see that its fault was there. */
#define COBJMACROS
#include <d3d11.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum Fault { FAULT_NONE, FAULT_SWAP, FAULT_SHORTROW, FAULT_STALE };

static enum Fault fault = FAULT_NONE;
static HRESULT(STDMETHODCALLTYPE* realMap)(ID3D11DeviceContext*, ID3D11Resource*, UINT, D3D11_MAP,
                                           UINT, D3D11_MAPPED_SUBRESOURCE*);
static void(STDMETHODCALLTYPE* realCopyResource)(ID3D11DeviceContext*, ID3D11Resource*,
                                                 ID3D11Resource*);
/* stale: the rotation's source and its textures, the last one copied into last */
#define mostInRotation 8
static const ID3D11Resource* rotationSource;
static const ID3D11Resource* rotation[mostInRotation];
static unsigned rotationLength;

static enum Fault faultOfEnvironment(const char** name) {
    const char* value = getenv("KESTRO_D3D11_FAULT");
    if (value != NULL && strcmp(value, "swap") == 0) {
        *name = "swap";
        return FAULT_SWAP;
    }
    if (value != NULL && strcmp(value, "shortrow") == 0) {
        *name = "shortrow";
        return FAULT_SHORTROW;
    }
    if (value != NULL && strcmp(value, "stale") == 0) {
        *name = "stale";
        return FAULT_STALE;
    }
    *name = "none";
    return FAULT_NONE;
}

/* The 2D texture's description; false for another kind of resource. */
static BOOL textureDesc(ID3D11Resource* resource, D3D11_TEXTURE2D_DESC* desc) {
    ID3D11Texture2D* texture = NULL;
    if (FAILED(ID3D11Resource_QueryInterface(resource, &IID_ID3D11Texture2D, (void**)&texture))) {
        return FALSE;
    }
    ID3D11Texture2D_GetDesc(texture, desc);
    ID3D11Texture2D_Release(texture);
    return TRUE;
}

static HRESULT STDMETHODCALLTYPE faultyMap(ID3D11DeviceContext* context, ID3D11Resource* resource,
                                           UINT subresource, D3D11_MAP type, UINT flags,
                                           D3D11_MAPPED_SUBRESOURCE* mapped) {
    const HRESULT result = realMap(context, resource, subresource, type, flags, mapped);
    if (fault == FAULT_STALE && type == D3D11_MAP_WRITE) {
        rotationLength = 0;
    }
    D3D11_TEXTURE2D_DESC desc;
    if (fault != FAULT_SWAP || FAILED(result) || type != D3D11_MAP_READ ||
        !textureDesc(resource, &desc)) {
        return result;
    }
    for (UINT y = 0; y < desc.Height; ++y) {
        unsigned char* row = (unsigned char*)mapped->pData + (size_t)mapped->RowPitch * y;
        for (UINT x = 0; x < desc.Width; ++x) {
            const unsigned char first = row[4 * x];
            row[4 * x] = row[4 * x + 2];
            row[4 * x + 2] = first;
        }
    }
    return result;
}

static BOOL inRotation(const ID3D11Resource* resource) {
    for (unsigned i = 0; i < rotationLength; ++i) {
        if (rotation[i] == resource) {
            return TRUE;
        }
    }
    return FALSE;
}

/* The copy's place in the rotation; false for a copy to drop. */
static BOOL keepInRotation(const ID3D11Resource* destination, const ID3D11Resource* source) {
    const BOOL again = rotationLength > 0 && rotation[rotationLength - 1] == destination;
    if (source != rotationSource || again || rotationLength == mostInRotation) {
        rotationSource = source;
        rotationLength = 0;
    }
    if (inRotation(destination)) {
        // The last one copied into moves to the end.
        unsigned at = 0;
        while (rotation[at] != destination) {
            ++at;
        }
        for (; at + 1 < rotationLength; ++at) {
            rotation[at] = rotation[at + 1];
        }
        rotation[rotationLength - 1] = destination;
        return FALSE;
    }
    rotation[rotationLength++] = destination;
    return TRUE;
}

static void STDMETHODCALLTYPE faultyCopyResource(ID3D11DeviceContext* context,
                                                 ID3D11Resource* destination,
                                                 ID3D11Resource* source) {
    D3D11_TEXTURE2D_DESC desc;
    if (fault == FAULT_SHORTROW && textureDesc(source, &desc) && desc.Width > 1) {
        const D3D11_BOX box = {0, 0, 0, desc.Width - 1, desc.Height, 1};
        ID3D11DeviceContext_CopySubresourceRegion(context, destination, 0, 0, 0, 0, source, 0,
                                                  &box);
        return;
    }
    if (fault == FAULT_STALE && !keepInRotation(destination, source)) {
        return;
    }
    realCopyResource(context, destination, source);
}

/* The context's table patched in place: the device's contexts share it. */
static void patchContext(ID3D11DeviceContext* context) {
    ID3D11DeviceContextVtbl* table = context->lpVtbl;
    if (table->Map == faultyMap) {
        return;
    }
    DWORD old = 0;
    VirtualProtect(table, sizeof *table, PAGE_READWRITE, &old);
    realMap = table->Map;
    realCopyResource = table->CopyResource;
    table->Map = faultyMap;
    table->CopyResource = faultyCopyResource;
    VirtualProtect(table, sizeof *table, old, &old);
}

/* The system's d3d11.dll, loaded once by its full path. */
static HMODULE systemD3d11(void) {
    static HMODULE system;
    if (system == NULL) {
        char path[MAX_PATH];
        const UINT length = GetSystemDirectoryA(path, MAX_PATH - 16);
        strcpy(path + length, "\\d3d11.dll");
        system = LoadLibraryA(path);
    }
    return system;
}

/* Wine's dxgi.dll asks the module named d3d11.dll, which is this one, for the layers' entry points
 * while a device is made: each is passed on to the system's with whatever arguments it came with
 * (pointers and integers, in registers and on the stack alike). */
typedef void* (*AnyCall)(void*, void*, void*, void*, void*, void*, void*, void*);
static void* passOn(const char* name, void* a, void* b, void* c, void* d, void* e, void* f, void* g,
                    void* h) {
    AnyCall call = (AnyCall)(void (*)(void))GetProcAddress(systemD3d11(), name);
    return call == NULL ? NULL : call(a, b, c, d, e, f, g, h);
}
#define PASS_ON(name)                                                                              \
    __declspec(dllexport) void* name(void* a, void* b, void* c, void* d, void* e, void* f,         \
                                     void* g, void* h) {                                           \
        return passOn(#name, a, b, c, d, e, f, g, h);                                              \
    }
PASS_ON(D3D11CoreCreateDevice)
PASS_ON(D3D11CoreCreateLayeredDevice)
PASS_ON(D3D11CoreGetLayeredDeviceSize)
PASS_ON(D3D11CoreRegisterLayers)

typedef HRESULT(WINAPI* CreateDevice)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT,
                                      const D3D_FEATURE_LEVEL*, UINT, UINT, ID3D11Device**,
                                      D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);

__declspec(dllexport) HRESULT WINAPI
    D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                      UINT flags, const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion,
                      ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                      ID3D11DeviceContext** immediate) {
    HMODULE system = systemD3d11();
    CreateDevice create =
        system == NULL ? NULL
                       : (CreateDevice)(void (*)(void))GetProcAddress(system, "D3D11CreateDevice");
    if (create == NULL || create == D3D11CreateDevice) {
        return E_FAIL;
    }
    const char* name = NULL;
    fault = faultOfEnvironment(&name);
    ID3D11DeviceContext* context = NULL;
    const HRESULT result = create(adapter, driverType, software, flags, levels, levelCount,
                                  sdkVersion, device, level, &context);
    if (SUCCEEDED(result) && context != NULL) {
        if (fault != FAULT_NONE) {
            patchContext(context);
        }
        const char* log = getenv("KESTRO_D3D11_FAULT_LOG");
        FILE* file = log != NULL ? fopen(log, "a") : NULL;
        if (file != NULL) {
            fprintf(file, "%s\n", name);
            fclose(file);
        }
    }
    if (immediate != NULL) {
        *immediate = context;
    } else if (context != NULL) {
        ID3D11DeviceContext_Release(context);
    }
    return result;
}
