// A stand-in d3d12.dll for the fault tests: placed beside kestro-sweep.exe and chosen by
// WINEDLLOVERRIDES="d3d12=n,b", it hands every call to the system's own d3d12.dll (loaded by its
// full path) and, as KESTRO_D3D12_FAULT asks, makes Direct3D 12's reads lie:
//   stale    every second copy into a READBACK buffer that is copied into again after others
//            were (a ring's slot revisited) is dropped: the slot keeps an earlier frame;
//   lastrow  every copy into a footprint leaves its last row out: a short copy;
//   swap     each READBACK buffer mapped for reading has its first and third byte of every four
//            swapped: red and blue traded;
//   nowide   the device says it cannot draw to DXGI_FORMAT_R10G10B10A2_UNORM or
//            DXGI_FORMAT_R16G16B16A16_FLOAT (CheckFeatureSupport), as a device without them would.
// It writes the fault it took ("none" for any other value) to KESTRO_D3D12_FAULT_LOG once a device
// is made.
#define COBJMACROS
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#include <d3d12.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The order must match logFault's names table, which is indexed by these values, so a new fault
// needs its name added at the same place there.
enum Fault { faultNone, faultStale, faultLastRow, faultSwap, faultNoWide };

// The system's d3d12.dll, loaded by entryPoint on its first call and kept for the rest of the
// process.
static HMODULE real;
// Set again by each D3D12CreateDevice that succeeds, so the last device made decides what every
// patched call does, including calls on objects made earlier.
static enum Fault fault = faultNone;

typedef HRESULT(WINAPI* CreateDevice)(IUnknown*, D3D_FEATURE_LEVEL, REFIID, void**);
typedef HRESULT(WINAPI* SerializeRootSignature)(const D3D12_ROOT_SIGNATURE_DESC*,
                                                D3D_ROOT_SIGNATURE_VERSION, ID3DBlob**, ID3DBlob**);
typedef HRESULT(WINAPI* GetDebugInterface)(REFIID, void**);

// The signatures of the vtable entries replaced below, with the object as the first argument as in
// the C binding of COM.
typedef HRESULT(STDMETHODCALLTYPE* CreateCommittedResourceCall)(
    ID3D12Device*, const D3D12_HEAP_PROPERTIES*, D3D12_HEAP_FLAGS, const D3D12_RESOURCE_DESC*,
    D3D12_RESOURCE_STATES, const D3D12_CLEAR_VALUE*, REFIID, void**);
typedef HRESULT(STDMETHODCALLTYPE* CreateCommandListCall)(ID3D12Device*, UINT,
                                                          D3D12_COMMAND_LIST_TYPE,
                                                          ID3D12CommandAllocator*,
                                                          ID3D12PipelineState*, REFIID, void**);
typedef void(STDMETHODCALLTYPE* CopyTextureRegionCall)(ID3D12GraphicsCommandList*,
                                                       const D3D12_TEXTURE_COPY_LOCATION*, UINT,
                                                       UINT, UINT,
                                                       const D3D12_TEXTURE_COPY_LOCATION*,
                                                       const D3D12_BOX*);
typedef HRESULT(STDMETHODCALLTYPE* MapCall)(ID3D12Resource*, UINT, const D3D12_RANGE*, void**);
typedef HRESULT(STDMETHODCALLTYPE* CheckFeatureSupportCall)(ID3D12Device*, D3D12_FEATURE, void*,
                                                            UINT);

// Each holds the original entry once patch has replaced it; a non-null value also makes patch skip
// any later attempt, so the first original found is the one always called.
static CreateCommittedResourceCall realCreateCommittedResource;
static CreateCommandListCall realCreateCommandList;
static CopyTextureRegionCall realCopyTextureRegion;
static MapCall realMap;
static CheckFeatureSupportCall realCheckFeatureSupport;

// The READBACK buffers made, and the number of the copy that last went into each.
#define mostBuffers 256
// A slot whose buffer is NULL is free, and bufferIndex(NULL) finds the first one; lastCopy stays
// -1 until a footprint copy goes into the buffer. With all 256 taken, later READBACK buffers are
// not tracked: their copies are never dropped and their Maps never swapped.
static struct {
    ID3D12Resource* buffer;
    long long lastCopy;
} buffers[mostBuffers];
// Counts every copy into a placed footprint, tracked buffer or not, whatever the fault; revisits
// counts only the revisiting copies under stale.
static long long copies;
static long long revisits;

// A linear search over every slot; with NULL it returns the first free slot, and -1 when nothing
// matches.
static int bufferIndex(const void* resource) {
    for (int i = 0; i < mostBuffers; ++i) {
        if (buffers[i].buffer == resource) {
            return i;
        }
    }
    return -1;
}

// The system DLL is loaded by its full path, since a load by the bare name would resolve to this
// module, already loaded as d3d12.dll.
static void* entryPoint(const char* name) {
    if (real == NULL) {
        char path[MAX_PATH];
        const UINT length = GetSystemDirectoryA(path, MAX_PATH);
        // A length of 0 means the call failed; sizeof counts the terminating NUL, so a directory
        // with no room left for the name plus its NUL is refused.
        if (length == 0 || length + sizeof "\\d3d12.dll" > MAX_PATH) {
            return NULL;
        }
        strcat(path, "\\d3d12.dll");
        real = LoadLibraryA(path);
        if (real == NULL) {
            return NULL;
        }
    }
    // NULL when the system DLL lacks the name; every caller then returns E_FAIL.
    return (void*)GetProcAddress(real, name);
}

// One entry of a vtable replaced, the old one kept.
static void patch(void* slot, void* replacement, void** old) {
    DWORD protection = 0;
    if (*old != NULL || !VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &protection)) {
        return;
    }
    memcpy(old, slot, sizeof(void*));
    memcpy(slot, &replacement, sizeof(void*));
    VirtualProtect(slot, sizeof(void*), protection, &protection);
}

// Patched only through a READBACK buffer's vtable.
static HRESULT STDMETHODCALLTYPE faultyMap(ID3D12Resource* resource, UINT subresource,
                                           const D3D12_RANGE* read, void** data) {
    const HRESULT result = realMap(resource, subresource, read, data);
    // The timestamps' buffer is read 16 bytes at a time; the frames' are read whole.
    if (SUCCEEDED(result) && fault == faultSwap && data != NULL && read != NULL &&
        read->End > read->Begin + 16 && bufferIndex(resource) >= 0) {
        unsigned char* bytes = (unsigned char*)*data;
        // The range's offsets apply to the pointer Map hands back, and a tail shorter than 4 bytes
        // stays as it is: Begin 0, End 10 swaps the groups at 0 and 4 and leaves bytes 8 and 9.
        for (SIZE_T at = read->Begin; at + 4 <= read->End; at += 4) {
            const unsigned char red = bytes[at];
            bytes[at] = bytes[at + 2];
            bytes[at + 2] = red;
        }
    }
    return result;
}

static HRESULT STDMETHODCALLTYPE faultyCreateCommittedResource(
    ID3D12Device* device, const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS flags,
    const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES state, const D3D12_CLEAR_VALUE* clear,
    REFIID iid, void** resource) {
    const HRESULT result =
        realCreateCommittedResource(device, heap, flags, desc, state, clear, iid, resource);
    if (FAILED(result) || resource == NULL || *resource == NULL) {
        return result;
    }
    // A new resource may take a freed one's address: it starts with no copies.
    const int old = bufferIndex(*resource);
    if (old >= 0) {
        buffers[old].buffer = NULL;
    }
    // Map is patched for READBACK resources even when the table is full, so tracking and patching
    // are independent.
    if (heap->Type == D3D12_HEAP_TYPE_READBACK) {
        const int free = bufferIndex(NULL);
        if (free >= 0) {
            buffers[free].buffer = (ID3D12Resource*)*resource;
            buffers[free].lastCopy = -1;
        }
        ID3D12Resource* made = (ID3D12Resource*)*resource;
        patch(&made->lpVtbl->Map, (void*)faultyMap, (void**)&realMap);
    }
    return result;
}

// Copies into anything other than a placed footprint pass through uncounted.
static void STDMETHODCALLTYPE faultyCopyTextureRegion(ID3D12GraphicsCommandList* list,
                                                      const D3D12_TEXTURE_COPY_LOCATION* to, UINT x,
                                                      UINT y, UINT z,
                                                      const D3D12_TEXTURE_COPY_LOCATION* from,
                                                      const D3D12_BOX* box) {
    if (to->Type != D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT) {
        realCopyTextureRegion(list, to, x, y, z, from, box);
        return;
    }
    ++copies;
    const int index = bufferIndex(to->pResource);
    if (fault == faultStale && index >= 0) {
        // A revisit is a copy into a tracked buffer that was copied into before, but not by the
        // footprint copy just before this one. With slots A and B, copies A, B, A, B, A, B have
        // revisits 1, 2, 3 and 4 from the third copy on, so the copies into B at the fourth and
        // sixth are dropped. A single buffer copied into over and over is never a revisit.
        const int revisited = buffers[index].lastCopy >= 0 && buffers[index].lastCopy != copies - 1;
        // This is updated even when the copy is then dropped, so the next visit counts from here.
        buffers[index].lastCopy = copies;
        if (revisited && ++revisits % 2 == 0) {
            return;
        }
    }
    // The caller's box is replaced by one that spans the footprint's full width and one row less
    // of its height; a footprint one row high is copied whole.
    if (fault == faultLastRow && to->PlacedFootprint.Footprint.Height > 1) {
        const D3D12_BOX shorter = {
            0, 0, 0, to->PlacedFootprint.Footprint.Width, to->PlacedFootprint.Footprint.Height - 1,
            1};
        realCopyTextureRegion(list, to, x, y, z, from, &shorter);
        return;
    }
    realCopyTextureRegion(list, to, x, y, z, from, box);
}

static HRESULT STDMETHODCALLTYPE faultyCheckFeatureSupport(ID3D12Device* device,
                                                           D3D12_FEATURE feature, void* data,
                                                           UINT size) {
    const HRESULT result = realCheckFeatureSupport(device, feature, data, size);
    // The size check guards the cast: another struct size passes through unchanged.
    if (SUCCEEDED(result) && feature == D3D12_FEATURE_FORMAT_SUPPORT &&
        size == sizeof(D3D12_FEATURE_DATA_FORMAT_SUPPORT)) {
        D3D12_FEATURE_DATA_FORMAT_SUPPORT* support = (D3D12_FEATURE_DATA_FORMAT_SUPPORT*)data;
        if (support->Format == DXGI_FORMAT_R10G10B10A2_UNORM ||
            support->Format == DXGI_FORMAT_R16G16B16A16_FLOAT) {
            // Only the render-target bit is cleared, and every other support bit stays as the
            // system reported it.
            support->Support1 &= ~D3D12_FORMAT_SUPPORT1_RENDER_TARGET;
        }
    }
    return result;
}

static HRESULT STDMETHODCALLTYPE faultyCreateCommandList(ID3D12Device* device, UINT nodes,
                                                         D3D12_COMMAND_LIST_TYPE type,
                                                         ID3D12CommandAllocator* allocator,
                                                         ID3D12PipelineState* pipeline, REFIID iid,
                                                         void** list) {
    const HRESULT result =
        realCreateCommandList(device, nodes, type, allocator, pipeline, iid, list);
    // The list's CopyTextureRegion is patched under every fault, so copies are counted even when
    // nothing is dropped.
    if (SUCCEEDED(result) && list != NULL && *list != NULL) {
        ID3D12GraphicsCommandList* made = (ID3D12GraphicsCommandList*)*list;
        patch(&made->lpVtbl->CopyTextureRegion, (void*)faultyCopyTextureRegion,
              (void**)&realCopyTextureRegion);
    }
    return result;
}

static void logFault(void) {
    static const char* const names[] = {"none", "stale", "lastrow", "swap", "nowide"};
    const char* path = getenv("KESTRO_D3D12_FAULT_LOG");
    // It is opened for appending, so each device made adds a line; binary mode writes a bare LF.
    FILE* log = path != NULL ? fopen(path, "ab") : NULL;
    if (log != NULL) {
        fprintf(log, "%s\n", names[fault]);
        fclose(log);
    }
}

__declspec(dllexport) HRESULT WINAPI
    D3D12CreateDevice(IUnknown* adapter, D3D_FEATURE_LEVEL level, REFIID iid, void** device) {
    const CreateDevice create = (CreateDevice)(void (*)(void))entryPoint("D3D12CreateDevice");
    if (create == NULL) {
        return E_FAIL;
    }
    // A failed call, or one with no device back, returns before fault is read, so it leaves fault
    // and the log as they were.
    const HRESULT result = create(adapter, level, iid, device);
    if (FAILED(result) || device == NULL || *device == NULL) {
        return result;
    }
    const char* asked = getenv("KESTRO_D3D12_FAULT");
    // Names must match exactly and are case-sensitive. Unset and unknown values both give
    // faultNone.
    fault = asked == NULL                   ? faultNone
            : strcmp(asked, "stale") == 0   ? faultStale
            : strcmp(asked, "lastrow") == 0 ? faultLastRow
            : strcmp(asked, "swap") == 0    ? faultSwap
            : strcmp(asked, "nowide") == 0  ? faultNoWide
                                            : faultNone;
    ID3D12Device* made = (ID3D12Device*)*device;
    patch(&made->lpVtbl->CreateCommittedResource, (void*)faultyCreateCommittedResource,
          (void**)&realCreateCommittedResource);
    patch(&made->lpVtbl->CreateCommandList, (void*)faultyCreateCommandList,
          (void**)&realCreateCommandList);
    // CheckFeatureSupport is patched only when nowide is asked, while the two creation calls are
    // patched for every fault.
    if (fault == faultNoWide) {
        patch(&made->lpVtbl->CheckFeatureSupport, (void*)faultyCheckFeatureSupport,
              (void**)&realCheckFeatureSupport);
    }
    logFault();
    return result;
}

__declspec(dllexport) HRESULT WINAPI
    D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC* desc,
                                D3D_ROOT_SIGNATURE_VERSION version, ID3DBlob** blob,
                                ID3DBlob** errors) {
    // Passed straight through, or E_FAIL when the system entry cannot be found.
    const SerializeRootSignature serialize =
        (SerializeRootSignature)(void (*)(void))entryPoint("D3D12SerializeRootSignature");
    return serialize == NULL ? E_FAIL : serialize(desc, version, blob, errors);
}

__declspec(dllexport) HRESULT WINAPI D3D12GetDebugInterface(REFIID iid, void** debug) {
    const GetDebugInterface get =
        (GetDebugInterface)(void (*)(void))entryPoint("D3D12GetDebugInterface");
    return get == NULL ? E_FAIL : get(iid, debug);
}
