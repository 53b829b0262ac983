// Direct3D 12 as the sweep's backend: the grid's formats in DXGI's words, what keeps a case from
// running on the device, a case's texture, readback buffers, command lists and timestamps made and
// released, the pipelines kept in the context, and its row.
#include "sweep/d3d12/d3d12run.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// DXGI's format for each of the core's formats that Direct3D 12 reads, by the core's name, and
// the entry point of the pixel shader that draws it: device.cpp's frameShader for 8 bits a
// channel, its wideShaders, which write values the target holds exactly, for more.
struct FormatRow {
    const char* name;
    DXGI_FORMAT format;
    const char* pixelShader;
};
const FormatRow formatRows[] = {
    {"rgba", DXGI_FORMAT_R8G8B8A8_UNORM, "pixelMain"},
    {"bgra", DXGI_FORMAT_B8G8R8A8_UNORM, "pixelMain"},
    // R in the lowest 10 bits of one 32-bit value and alpha in the top 2, as DXGI stores it.
    {"rgb10a2", DXGI_FORMAT_R10G10B10A2_UNORM, "pixelMain10"},
    {"rgba16f", DXGI_FORMAT_R16G16B16A16_FLOAT, "pixelMainHalf"},
};

const FormatRow* formatRowOf(int format) {
    for (const FormatRow& row : formatRows) {
        if (pixelFormats[format].name == std::string(row.name)) {
            return &row;
        }
    }
    return nullptr;
}

DXGI_FORMAT dxgiFormat(int format) {
    const FormatRow* row = formatRowOf(format);
    return row != nullptr ? row->format : DXGI_FORMAT_UNKNOWN;
}

// What the device can do with the format: draw to it and copy from it.
std::string formatProblem(D3d12Device& d3d, DXGI_FORMAT format) {
    D3D12_FEATURE_DATA_FORMAT_SUPPORT support{};
    support.Format = format;
    if (FAILED(d3d.device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &support,
                                               sizeof support)) ||
        (support.Support1 & D3D12_FORMAT_SUPPORT1_RENDER_TARGET) == 0) {
        return std::string("the device cannot draw to ") + dxgiFormatName(format);
    }
    return "";
}

// Why the case cannot run on this device before anything is made, or "".
std::string caseProblem(const CaseRun& run) {
    const Case& c = run.c;
    if (isDepthFormat(c.format)) {
        return "Direct3D 12's frame here has no depth buffer: depth is read through OpenGL";
    }
    const DXGI_FORMAT format = d3d12Of(run).format;
    if (format == DXGI_FORMAT_UNKNOWN) {
        return "Direct3D 12 has no format here that hands over " + formatLabel(c.format);
    }
    if (c.width > D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION ||
        c.height > D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION) {
        return "Direct3D 12's textures are " +
               std::to_string(D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION) + " wide at most";
    }
    return formatProblem(d3d12DeviceOf(run), format);
}

D3D12_HEAP_PROPERTIES heapOf(D3D12_HEAP_TYPE type) {
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = type;
    return heap;
}

D3D12_RESOURCE_DESC bufferDesc(UINT64 bytes) {
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = bytes;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    return desc;
}

std::string makeReadbackBuffer(D3d12Device& d3d, UINT64 bytes, ID3D12Resource*& buffer) {
    const D3D12_HEAP_PROPERTIES heap = heapOf(D3D12_HEAP_TYPE_READBACK);
    const D3D12_RESOURCE_DESC desc = bufferDesc(bytes);
    const HRESULT result = d3d.device->CreateCommittedResource(
        &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
        __uuidof(ID3D12Resource), reinterpret_cast<void**>(&buffer));
    if (FAILED(result)) {
        buffer = nullptr;
        return "CreateCommittedResource of a READBACK buffer failed: " + hresultName(result);
    }
    return "";
}

// The render target, its view, and the footprint its copies take; left for a copy.
std::string makeTexture(CaseRun& run) {
    D3d12Device& d3d = d3d12DeviceOf(run);
    D3d12Run& dr = d3d12Of(run);
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = static_cast<UINT64>(run.c.width);
    desc.Height = static_cast<UINT>(run.c.height);
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = dr.format;
    desc.SampleDesc.Count = 1;
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    const D3D12_HEAP_PROPERTIES heap = heapOf(D3D12_HEAP_TYPE_DEFAULT);
    HRESULT result = d3d.device->CreateCommittedResource(
        &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_SOURCE, nullptr,
        __uuidof(ID3D12Resource), reinterpret_cast<void**>(&dr.texture));
    if (FAILED(result)) {
        dr.texture = nullptr;
        return std::string("CreateCommittedResource of a ") + dxgiFormatName(dr.format) +
               " render target failed: " + hresultName(result);
    }
    D3D12_DESCRIPTOR_HEAP_DESC targets{};
    targets.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
    targets.NumDescriptors = 1;
    result = d3d.device->CreateDescriptorHeap(&targets, __uuidof(ID3D12DescriptorHeap),
                                              reinterpret_cast<void**>(&dr.targets));
    if (FAILED(result)) {
        dr.targets = nullptr;
        return "CreateDescriptorHeap failed: " + hresultName(result);
    }
    d3d.device->CreateRenderTargetView(dr.texture, nullptr,
                                       dr.targets->GetCPUDescriptorHandleForHeapStart());
    // Rows padded to D3D12_TEXTURE_DATA_PITCH_ALIGNMENT, as the device lays them out.
    UINT rows = 0;
    UINT64 rowBytes = 0;
    d3d.device->GetCopyableFootprints(&desc, 0, 1, 0, &dr.footprint, &rows, &rowBytes,
                                      &dr.bufferBytes);
    return "";
}

std::string makeLists(D3d12Device& d3d, D3D12_COMMAND_LIST_TYPE type,
                      ID3D12CommandAllocator*& allocator, ID3D12GraphicsCommandList*& list) {
    HRESULT result = d3d.device->CreateCommandAllocator(type, __uuidof(ID3D12CommandAllocator),
                                                        reinterpret_cast<void**>(&allocator));
    if (FAILED(result)) {
        allocator = nullptr;
        return "CreateCommandAllocator failed: " + hresultName(result);
    }
    result = d3d.device->CreateCommandList(0, type, allocator, nullptr,
                                           __uuidof(ID3D12GraphicsCommandList),
                                           reinterpret_cast<void**>(&list));
    if (FAILED(result)) {
        list = nullptr;
        return "CreateCommandList failed: " + hresultName(result);
    }
    list->Close();
    return "";
}

// A readback buffer, command lists a slot, and two timestamps a slot around the copy where the
// queue that copies has them.
std::string makeSlots(CaseRun& run) {
    D3d12Device& d3d = d3d12DeviceOf(run);
    D3d12Run& dr = d3d12Of(run);
    std::string problem;
    for (int s = 0; s < dr.slots && problem.empty(); ++s) {
        problem = makeReadbackBuffer(d3d, dr.bufferBytes, dr.readback[s]);
        if (problem.empty()) {
            problem = makeLists(d3d, D3D12_COMMAND_LIST_TYPE_DIRECT, dr.drawAllocators[s],
                                dr.drawLists[s]);
        }
        if (problem.empty() && dr.onCopyQueue) {
            problem =
                makeLists(d3d, D3D12_COMMAND_LIST_TYPE_COPY, dr.copyAllocators[s], dr.copyLists[s]);
        }
    }
    dr.frequency = dr.onCopyQueue ? d3d.copyFrequency : d3d.directFrequency;
    if (problem.empty() && dr.frequency != 0) {
        D3D12_QUERY_HEAP_DESC heap{};
        heap.Type = dr.onCopyQueue ? copyQueueTimestampHeap : D3D12_QUERY_HEAP_TYPE_TIMESTAMP;
        heap.Count = static_cast<UINT>(2 * dr.slots);
        if (FAILED(d3d.device->CreateQueryHeap(&heap, __uuidof(ID3D12QueryHeap),
                                               reinterpret_cast<void**>(&dr.queries))) ||
            !makeReadbackBuffer(d3d, sizeof(UINT64) * heap.Count, dr.queryBuffer).empty()) {
            dr.frequency = 0;
        }
    }
    return problem;
}

// The pipeline that draws the frame into the case's format, made the first time; "" or why not.
std::string usePipeline(D3d12Context& context, int caseFormat, ID3D12PipelineState*& out) {
    D3d12Device& d3d = context.device;
    const FormatRow& row = *formatRowOf(caseFormat);
    const DXGI_FORMAT format = row.format;
    const auto kept = context.pipelines.find(format);
    if (kept != context.pipelines.end()) {
        out = kept->second;
        return "";
    }
    // pixelMain was compiled with the device; the others the first time a format needs them.
    ID3DBlob* pixel = d3d.pixelShader;
    if (std::strcmp(row.pixelShader, "pixelMain") != 0) {
        pixel = nullptr;
        const std::string why = compileWidePixelShader(d3d, row.pixelShader, pixel);
        if (!why.empty()) {
            return why.substr(0, why.find_first_of("\r\n"));
        }
    }
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    desc.pRootSignature = d3d.rootSignature;
    desc.VS = {d3d.vertexShader->GetBufferPointer(), d3d.vertexShader->GetBufferSize()};
    desc.PS = {pixel->GetBufferPointer(), pixel->GetBufferSize()};
    desc.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    desc.SampleMask = UINT_MAX;
    desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    desc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    desc.RasterizerState.DepthClipEnable = TRUE;
    desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    desc.NumRenderTargets = 1;
    desc.RTVFormats[0] = format;
    desc.SampleDesc.Count = 1;
    ID3D12PipelineState* pipeline = nullptr;
    const HRESULT result = d3d.device->CreateGraphicsPipelineState(
        &desc, __uuidof(ID3D12PipelineState), reinterpret_cast<void**>(&pipeline));
    if (pixel != d3d.pixelShader) {
        pixel->Release();
    }
    if (FAILED(result)) {
        return std::string("CreateGraphicsPipelineState for ") + dxgiFormatName(format) +
               " failed: " + hresultName(result);
    }
    context.pipelines[format] = pipeline;
    out = pipeline;
    return "";
}

// Makes the case's texture, buffers, command lists and queries; "" or why it cannot run.
std::string make(void* context, CaseRun& run) {
    run.own = new D3d12Run();
    D3d12Run& dr = d3d12Of(run);
    dr.device = &static_cast<D3d12Context*>(context)->device;
    run.target.depthBits = 0;
    run.target.rowsFromTop = true;
    dr.format = dxgiFormat(run.c.format);
    dr.slots = std::max(1, run.ringSize);
    dr.onCopyQueue = run.c.method != d3d12Readback;
    std::string problem = caseProblem(run);
    if (problem.empty()) {
        problem = usePipeline(*static_cast<D3d12Context*>(context), run.c.format, dr.pipeline);
    }
    if (problem.empty()) {
        problem = makeTexture(run);
    }
    if (problem.empty()) {
        problem = makeSlots(run);
    }
    if (!problem.empty()) {
        return problem;
    }
    d3d12FillReadback(run);
    if (run.c.load == loadIdle) {
        // The frame is drawn once; each read copies it again.
        problem = d3d12DrawOnce(run);
    }
    return problem;
}

void releaseRun(CaseRun& run) {
    if (run.own == nullptr) {
        return;
    }
    D3d12Run& dr = d3d12Of(run);
    d3d12Drain(run);
    for (int s = 0; s < 3; ++s) {
        release(dr.readback[s]);
        release(dr.drawLists[s]);
        release(dr.drawAllocators[s]);
        release(dr.copyLists[s]);
        release(dr.copyAllocators[s]);
    }
    release(dr.queries);
    release(dr.queryBuffer);
    release(dr.targets);
    release(dr.texture);
    delete &dr;
    run.own = nullptr;
}

// Direct3D 12 binds nothing: a case's resources and lists live beside any other's.
bool canRunBeside(const Case&) {
    return true;
}

// The context its row's open made, with the device: its pipelines are made as cases need them.
void* prepare(void* opened, PreferredFormat&) {
    return opened;
}

std::string noError() {
    return "";
}

void releaseAll(void* context) {
    auto* own = static_cast<D3d12Context*>(context);
    for (auto& kept : own->pipelines) {
        kept.second->Release();
    }
    own->pipelines.clear();
    closeD3d12(own);
}

} // namespace

namespace {

// Direct3D 12's cases, field by field: each call's failure goes to the run, and nothing stays
// bound.
constexpr SweepBackend d3d12BackendRow() {
    SweepBackend row{};
    row.api = "d3d12";
    row.prepare = prepare;
    row.canRunBeside = canRunBeside;
    row.takeError = noError;
    row.release = releaseAll;
    row.make = make;
    row.frame = d3d12DrawAndRead;
    row.refill = d3d12RefillReadback;
    row.finish = d3d12Drain;
    row.takeSplit = d3d12TakeSplit;
    row.releaseRun = releaseRun;
    return row;
}

} // namespace

constexpr SweepBackend d3d12Backend = d3d12BackendRow();
