// Direct3D 12's device for the sweep: d3d12.dll and d3dcompiler_47.dll loaded at run time, the
// device made on the chosen adapter with a direct and a copy queue, the root signature and the
// shaders every case draws with, and what the device says of itself.
#include "sweep/d3d12/d3d12run.h"
#include "sweep/dxgi/dxgi.h"

#include <d3dcompiler.h>
#include <dxgi1_4.h>

const D3D12_QUERY_HEAP_TYPE copyQueueTimestampHeap = static_cast<D3D12_QUERY_HEAP_TYPE>(5);
const DWORD d3d12FenceTimeout = 10000;

namespace {

// The frame, worked out from the pixel's position as the core's patternColour is: every channel
// is (base + alongX * x + alongY * y) mod 256, with y counted from the bottom row, and the three
// vectors come from patternColour itself (root constants), so the frame's number shows in every
// pixel. A draw that samples a texture through a descriptor table reads zeros on lavapipe.
const char frameShader[] = R"(
cbuffer Pattern : register(b0) {
    uint4 base;
    uint4 alongX;
    uint4 alongY;
    uint height;
};
float4 vertexMain(uint id : SV_VertexID) : SV_Position {
    float2 corner = float2(id & 1, (id >> 1) & 1);
    return float4(corner * 2.0 - 1.0, 0.0, 1.0);
}
float4 pixelMain(float4 position : SV_Position) : SV_Target {
    uint x = (uint)position.x;
    uint y = height - 1 - (uint)position.y;
    uint4 c = (base + alongX * x + alongY * y) & 255;
    return float4(c) / 255.0;
}
)";
// A target of more precision than 8 bits is drawn by a shader of its own (a source of its own,
// so that a compiler that lacks what it takes fails those formats alone), which gives each value c
// as the core expects it read (expectedPixel), worked out in integers and written as a value the
// target holds exactly, so that no driver's rounding of what a shader writes decides a bit.
// Written as c / 255, vkd3d on lavapipe (and Wine's Direct3D 11 on llvmpipe) rounds toward zero:
// 49 / 255 gives 10-bit 196 for 196.58, and 108 / 255 the half below the nearest; Direct3D allows
// a conversion to 10 bits 0.6 of a step off. For 10 and 2 bits the shader writes k / top with
// k = round(c * top / 255), which never ties (255 is odd); for half floats the half nearest to
// c / 255, its 11 significant bits m = round((c << s) / 255) with s the shift that puts them in
// [1024, 2048) (each BELOW adds 1 while c << k is under 1024 * 255), over 2^s: a division by a
// power of two, exact.
const char wideShaders[] = R"(
cbuffer Pattern : register(b0) {
    uint4 base;
    uint4 alongX;
    uint4 alongY;
    uint height;
};
float4 pixelMain10(float4 position : SV_Position) : SV_Target {
    uint x = (uint)position.x;
    uint y = height - 1 - (uint)position.y;
    uint4 c = (base + alongX * x + alongY * y) & 255;
    uint4 top = uint4(1023, 1023, 1023, 3);
    uint4 k = (c * top * 2 + 255) / 510;
    return float4(k) / float4(top);
}
#define BELOW(shift) (((c << shift) - 261120) >> 31)
float4 pixelMainHalf(float4 position : SV_Position) : SV_Target {
    uint x = (uint)position.x;
    uint y = height - 1 - (uint)position.y;
    uint4 c = (base + alongX * x + alongY * y) & 255;
    uint4 s = 10 + BELOW(10) + BELOW(11) + BELOW(12) + BELOW(13) + BELOW(14) + BELOW(15) +
              BELOW(16) + BELOW(17);
    uint4 m = ((c << s) * 2 + 255) / 510;
    return float4(m) / float4(uint4(1, 1, 1, 1) << s);
}
)";
// The root constants the shader's cbuffer holds, in 32-bit values.
const UINT patternConstants = 13;

// A function of a DLL loaded at run time, as its type.
template <typename Function> Function entryPoint(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::string compile(D3d12Device& d3d, const char* source, std::size_t length, const char* entry,
                    const char* target, ID3DBlob*& code) {
    const auto d3dCompile = entryPoint<pD3DCompile>(d3d.compiler, "D3DCompile");
    ID3DBlob* errors = nullptr;
    const HRESULT result =
        d3dCompile(source, length, "frame", nullptr, nullptr, entry, target, 0, 0, &code, &errors);
    std::string why;
    if (FAILED(result)) {
        why = std::string("D3DCompile of ") + entry + " failed: " + hresultName(result);
        if (errors != nullptr) {
            why += ": " + std::string(static_cast<const char*>(errors->GetBufferPointer()));
        }
        code = nullptr;
    }
    if (errors != nullptr) {
        errors->Release();
    }
    return why;
}

std::string makeRootSignature(D3d12Device& d3d) {
    D3D12_ROOT_PARAMETER constants{};
    constants.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    constants.Constants.Num32BitValues = patternConstants;
    constants.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_ROOT_SIGNATURE_DESC desc{};
    desc.NumParameters = 1;
    desc.pParameters = &constants;
    using SerializeRootSignature = HRESULT(WINAPI*)(
        const D3D12_ROOT_SIGNATURE_DESC*, D3D_ROOT_SIGNATURE_VERSION, ID3DBlob**, ID3DBlob**);
    const auto serialize =
        entryPoint<SerializeRootSignature>(d3d.library, "D3D12SerializeRootSignature");
    if (serialize == nullptr) {
        return "d3d12.dll has no D3D12SerializeRootSignature";
    }
    ID3DBlob* blob = nullptr;
    HRESULT result = serialize(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, nullptr);
    if (FAILED(result)) {
        return "D3D12SerializeRootSignature failed: " + hresultName(result);
    }
    result = d3d.device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                             __uuidof(ID3D12RootSignature),
                                             reinterpret_cast<void**>(&d3d.rootSignature));
    blob->Release();
    if (FAILED(result)) {
        d3d.rootSignature = nullptr;
        return "CreateRootSignature failed: " + hresultName(result);
    }
    return "";
}

std::string makeQueue(D3d12Device& d3d, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandQueue*& queue,
                      ID3D12Fence*& fence) {
    D3D12_COMMAND_QUEUE_DESC desc{};
    desc.Type = type;
    HRESULT result = d3d.device->CreateCommandQueue(&desc, __uuidof(ID3D12CommandQueue),
                                                    reinterpret_cast<void**>(&queue));
    if (FAILED(result)) {
        queue = nullptr;
        return "CreateCommandQueue failed: " + hresultName(result);
    }
    result = d3d.device->CreateFence(0, D3D12_FENCE_FLAG_NONE, __uuidof(ID3D12Fence),
                                     reinterpret_cast<void**>(&fence));
    if (FAILED(result)) {
        fence = nullptr;
        return "CreateFence failed: " + hresultName(result);
    }
    return "";
}

// The highest feature level the device has of those Direct3D 12 knows here.
D3D_FEATURE_LEVEL highestFeatureLevel(D3d12Device& d3d) {
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_11_1,
                                        D3D_FEATURE_LEVEL_12_0, D3D_FEATURE_LEVEL_12_1};
    D3D12_FEATURE_DATA_FEATURE_LEVELS data{};
    data.NumFeatureLevels = sizeof levels / sizeof levels[0];
    data.pFeatureLevelsRequested = levels;
    if (FAILED(d3d.device->CheckFeatureSupport(D3D12_FEATURE_FEATURE_LEVELS, &data, sizeof data))) {
        return D3D_FEATURE_LEVEL_11_0;
    }
    return data.MaxSupportedFeatureLevel;
}

// The timestamp frequencies: the direct queue's, and the copy queue's where it has timestamps.
void timestampFrequencies(D3d12Device& d3d) {
    if (FAILED(d3d.direct->GetTimestampFrequency(&d3d.directFrequency))) {
        d3d.directFrequency = 0;
    }
    D3D12_FEATURE_DATA_D3D12_OPTIONS3 options{};
    if (FAILED(d3d.device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS3, &options,
                                               sizeof options)) ||
        options.CopyQueueTimestampQueriesSupported == FALSE ||
        FAILED(d3d.copy->GetTimestampFrequency(&d3d.copyFrequency))) {
        d3d.copyFrequency = 0;
        return;
    }
    // A device may say it has them and still refuse their heap (vkd3d under Wine 8 does).
    D3D12_QUERY_HEAP_DESC heap{};
    heap.Type = copyQueueTimestampHeap;
    heap.Count = 2;
    ID3D12QueryHeap* queries = nullptr;
    if (FAILED(d3d.device->CreateQueryHeap(&heap, __uuidof(ID3D12QueryHeap),
                                           reinterpret_cast<void**>(&queries)))) {
        d3d.copyFrequency = 0;
        return;
    }
    queries->Release();
}

std::string makeDevice(D3d12Device& d3d, int adapterNumber) {
    const auto createDevice = entryPoint<PFN_D3D12_CREATE_DEVICE>(d3d.library, "D3D12CreateDevice");
    if (createDevice == nullptr) {
        return "d3d12.dll has no D3D12CreateDevice";
    }
    // The DXGI adapter --dxgi-adapter picks, as Direct3D 11's.
    IDXGIAdapter1* adapter = nullptr;
    int adapters = 0;
    const std::string noAdapter = openDxgiAdapter(adapterNumber, adapter, adapters);
    if (!noAdapter.empty()) {
        return noAdapter;
    }
    const HRESULT result = createDevice(adapter, D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device),
                                        reinterpret_cast<void**>(&d3d.device));
    d3d.adapter = "adapter " + std::to_string(adapterNumber) + " of " + std::to_string(adapters) +
                  ": " + dxgiAdapterText(adapter);
    adapter->Release();
    if (FAILED(result)) {
        d3d.device = nullptr;
        return "D3D12CreateDevice at feature level 11_0 failed: " + hresultName(result);
    }
    d3d.featureLevel = highestFeatureLevel(d3d);
    return "";
}

std::string openDevice(D3d12Device& d3d, int adapterNumber) {
    d3d.library = LoadLibraryA("d3d12.dll");
    if (d3d.library == nullptr) {
        return "d3d12.dll cannot be loaded";
    }
    d3d.compiler = LoadLibraryA("d3dcompiler_47.dll");
    if (d3d.compiler == nullptr) {
        return "d3dcompiler_47.dll cannot be loaded";
    }
    const auto d3dCompile = entryPoint<pD3DCompile>(d3d.compiler, "D3DCompile");
    if (d3dCompile == nullptr) {
        return "d3dcompiler_47.dll has no D3DCompile";
    }
    std::string why = makeDevice(d3d, adapterNumber);
    if (why.empty()) {
        why = makeQueue(d3d, D3D12_COMMAND_LIST_TYPE_DIRECT, d3d.direct, d3d.directFence);
    }
    if (why.empty()) {
        why = makeQueue(d3d, D3D12_COMMAND_LIST_TYPE_COPY, d3d.copy, d3d.copyFence);
    }
    if (why.empty()) {
        why = makeRootSignature(d3d);
    }
    if (why.empty()) {
        why = compile(d3d, frameShader, sizeof frameShader - 1, "vertexMain", "vs_5_0",
                      d3d.vertexShader);
    }
    if (why.empty()) {
        why = compile(d3d, frameShader, sizeof frameShader - 1, "pixelMain", "ps_5_0",
                      d3d.pixelShader);
    }
    if (!why.empty()) {
        return why;
    }
    d3d.event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    timestampFrequencies(d3d);
    return "";
}

const char* featureLevelName(D3D_FEATURE_LEVEL level) {
    switch (level) {
    case D3D_FEATURE_LEVEL_11_1:
        return "11_1";
    case D3D_FEATURE_LEVEL_12_0:
        return "12_0";
    case D3D_FEATURE_LEVEL_12_1:
        return "12_1";
    default:
        return "11_0";
    }
}

} // namespace

std::string compileWidePixelShader(D3d12Device& d3d, const char* entry, ID3DBlob*& code) {
    return compile(d3d, wideShaders, sizeof wideShaders - 1, entry, "ps_5_0", code);
}

namespace {

void closeDevice(D3d12Device& d3d) {
    release(d3d.vertexShader);
    release(d3d.pixelShader);
    release(d3d.rootSignature);
    release(d3d.directFence);
    release(d3d.copyFence);
    release(d3d.direct);
    release(d3d.copy);
    release(d3d.device);
    if (d3d.event != nullptr) {
        CloseHandle(d3d.event);
    }
    if (d3d.compiler != nullptr) {
        FreeLibrary(d3d.compiler);
    }
    if (d3d.library != nullptr) {
        FreeLibrary(d3d.library);
    }
    d3d = D3d12Device();
}

} // namespace

void* openD3d12(const ApiOptionValues& values, std::string& why) {
    auto* context = new D3d12Context();
    why = openDevice(context->device, dxgiAdapterOf(values));
    if (!why.empty()) {
        closeD3d12(context);
        return nullptr;
    }
    return context;
}

void closeD3d12(void* context) {
    auto* d3d12 = static_cast<D3d12Context*>(context);
    closeDevice(d3d12->device);
    delete d3d12;
}

void describeD3d12(void* context, ApiEnvironment& own, RecordEnvironment&) {
    const D3d12Device& d3d = static_cast<const D3d12Context*>(context)->device;
    const std::string adapter = d3d.adapter.empty() ? "the default adapter" : d3d.adapter;
    own.lines.push_back({"Direct3D 12", adapter + ", feature level " +
                                            featureLevelName(d3d.featureLevel) +
                                            ", shaders compiled by D3DCompile to DXBC 5_0"});
    const char* timed = d3d.directFrequency == 0 ? "no timestamps: the GPU's copy is not timed"
                        : d3d.copyFrequency == 0
                            ? "the GPU's copy timed on the direct queue; the copy queue has no "
                              "timestamps"
                            : "the GPU's copy timed on both queues";
    own.lines.push_back({"Readback", std::string("a READBACK heap buffer; ") + timed});
    // The adapter's name, without its number before it and its ids after it.
    const std::size_t named = d3d.adapter.find(": ");
    const std::string name = named == std::string::npos ? "" : d3d.adapter.substr(named + 2);
    own.identity = name.empty() ? "Direct3D 12" : name.substr(0, name.find(" ("));
}
