// A frame on Direct3D 12: drawn on the direct queue, copied into its slot's READBACK buffer on
// the direct queue or on the copy queue beside it (waiting for the draw's fence), the slot's fence
// value waited for with the GPU's copy time from the timestamps around the copy, and the buffer
// mapped and its rows copied into the client's.
#include "sweep/d3d12/d3d12run.h"

#include "sweep/core/measuring/checks.h"

#include <cstring>

namespace {

void transition(ID3D12GraphicsCommandList* list, ID3D12Resource* resource,
                D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after) {
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = before;
    barrier.Transition.StateAfter = after;
    list->ResourceBarrier(1, &barrier);
}

// The frame's root constants: the core's pattern as a base colour and its steps a pixel to the
// right and a pixel up, each channel mod 256, and the height its rows are counted from the bottom
// of.
const int patternValues = 13;
void patternOf(const CaseRun& run, long long frame, UINT (&values)[patternValues]) {
    const int shown = static_cast<int>(frame % frameImages);
    const Rgba8 base = patternColour(0, 0, shown);
    const Rgba8 right = patternColour(1, 0, shown);
    const Rgba8 up = patternColour(0, 1, shown);
    const unsigned char bases[] = {base.r, base.g, base.b, base.a};
    const unsigned char rights[] = {right.r, right.g, right.b, right.a};
    const unsigned char ups[] = {up.r, up.g, up.b, up.a};
    for (int i = 0; i < 4; ++i) {
        values[i] = bases[i];
        values[4 + i] = static_cast<UINT>(rights[i] - bases[i]) & 0xFFu;
        values[8 + i] = static_cast<UINT>(ups[i] - bases[i]) & 0xFFu;
    }
    values[12] = static_cast<UINT>(run.c.height);
}

// The frame drawn into the texture, left for a copy.
void recordDraw(const CaseRun& run, ID3D12GraphicsCommandList* list, long long frame) {
    D3d12Device& d3d = d3d12DeviceOf(run);
    const D3d12Run& dr = d3d12Of(run);
    transition(list, dr.texture, D3D12_RESOURCE_STATE_COPY_SOURCE,
               D3D12_RESOURCE_STATE_RENDER_TARGET);
    list->SetGraphicsRootSignature(d3d.rootSignature);
    UINT values[patternValues];
    patternOf(run, frame, values);
    list->SetGraphicsRoot32BitConstants(0, patternValues, values, 0);
    const D3D12_VIEWPORT viewport = {
        0.0f, 0.0f, static_cast<float>(run.c.width), static_cast<float>(run.c.height), 0.0f, 1.0f};
    const D3D12_RECT scissor = {0, 0, run.c.width, run.c.height};
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
    const D3D12_CPU_DESCRIPTOR_HANDLE target = dr.targets->GetCPUDescriptorHandleForHeapStart();
    list->OMSetRenderTargets(1, &target, FALSE, nullptr);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    list->DrawInstanced(4, 1, 0, 0);
    transition(list, dr.texture, D3D12_RESOURCE_STATE_RENDER_TARGET,
               D3D12_RESOURCE_STATE_COPY_SOURCE);
}

// The copy into the slot's buffer by its footprint, between two timestamps where the queue has
// them, resolved into the query buffer.
void recordCopy(const CaseRun& run, ID3D12GraphicsCommandList* list, int slot) {
    const D3d12Run& dr = d3d12Of(run);
    const auto first = static_cast<UINT>(2 * slot);
    if (dr.queries != nullptr) {
        list->EndQuery(dr.queries, D3D12_QUERY_TYPE_TIMESTAMP, first);
    }
    D3D12_TEXTURE_COPY_LOCATION to{};
    to.pResource = dr.readback[slot];
    to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    to.PlacedFootprint = dr.footprint;
    D3D12_TEXTURE_COPY_LOCATION from{};
    from.pResource = dr.texture;
    from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    from.SubresourceIndex = 0;
    list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    if (dr.queries != nullptr) {
        list->EndQuery(dr.queries, D3D12_QUERY_TYPE_TIMESTAMP, first + 1);
        list->ResolveQueryData(dr.queries, D3D12_QUERY_TYPE_TIMESTAMP, first, 2, dr.queryBuffer,
                               sizeof(UINT64) * first);
    }
}

// Closes the list and runs it on the queue, which then signals its fence's next value; false
// (the run's failure set) when a call failed.
bool execute(CaseRun& run, ID3D12GraphicsCommandList* list, ID3D12CommandQueue* queue,
             ID3D12Fence* fence, UINT64& value) {
    HRESULT result = list->Close();
    if (FAILED(result)) {
        run.failed = "closing a command list failed: " + hresultName(result);
        return false;
    }
    ID3D12CommandList* lists[] = {list};
    queue->ExecuteCommandLists(1, lists);
    result = queue->Signal(fence, ++value);
    if (FAILED(result)) {
        run.failed = "Signal failed: " + hresultName(result);
        return false;
    }
    return true;
}

bool reset(CaseRun& run, ID3D12CommandAllocator* allocator, ID3D12GraphicsCommandList* list,
           ID3D12PipelineState* pipeline) {
    HRESULT result = allocator->Reset();
    if (SUCCEEDED(result)) {
        result = list->Reset(allocator, pipeline);
    }
    if (FAILED(result)) {
        run.failed = "resetting a command list failed: " + hresultName(result);
        return false;
    }
    return true;
}

// Waits until the fence reaches the value; false (the run's failure set) when it does not.
bool waitForValue(CaseRun& run, ID3D12Fence* fence, UINT64 value) {
    D3d12Device& d3d = d3d12DeviceOf(run);
    if (fence->GetCompletedValue() >= value) {
        return true;
    }
    const HRESULT result = fence->SetEventOnCompletion(value, d3d.event);
    if (FAILED(result)) {
        run.failed = "SetEventOnCompletion failed: " + hresultName(result);
        return false;
    }
    if (WaitForSingleObject(d3d.event, d3d12FenceTimeout) != WAIT_OBJECT_0 &&
        fence->GetCompletedValue() < value) {
        run.failed = "waiting for a frame's fence: it did not reach its value in " +
                     std::to_string(d3d12FenceTimeout / 1000) + " s";
        return false;
    }
    return true;
}

// The GPU's time between the slot's two timestamps, added to the run's copy time.
void addCopyTime(D3d12Run& dr, int slot) {
    const SIZE_T at = sizeof(UINT64) * 2 * static_cast<SIZE_T>(slot);
    const D3D12_RANGE read = {at, at + 2 * sizeof(UINT64)};
    void* data = nullptr;
    if (FAILED(dr.queryBuffer->Map(0, &read, &data))) {
        return;
    }
    UINT64 stamps[2];
    std::memcpy(stamps, static_cast<const unsigned char*>(data) + at, sizeof stamps);
    const D3D12_RANGE written = {0, 0};
    dr.queryBuffer->Unmap(0, &written);
    if (stamps[1] < stamps[0]) {
        return;
    }
    dr.gpuCopy += static_cast<double>(stamps[1] - stamps[0]) / static_cast<double>(dr.frequency);
    ++dr.gpuCopies;
}

// Waits for the slot's read; false (the run's failure set) when it failed or hung.
bool waitFor(CaseRun& run, int slot) {
    D3d12Run& dr = d3d12Of(run);
    if (!dr.pending[slot]) {
        return true;
    }
    dr.pending[slot] = false;
    if (!waitForValue(run, dr.slotFence[slot], dr.slotValue[slot])) {
        return false;
    }
    if (dr.queries != nullptr) {
        addCopyTime(dr, slot);
    }
    return true;
}

// The CPU's side of a read: the slot's buffer mapped and its rows, RowPitch apart as the footprint
// lays them out, copied into the client's.
void copyOut(CaseRun& run, int slot) {
    D3d12Run& dr = d3d12Of(run);
    const double start = clockSeconds(run.clock);
    const D3D12_RANGE read = {0, static_cast<SIZE_T>(dr.bufferBytes)};
    void* data = nullptr;
    const HRESULT result = dr.readback[slot]->Map(0, &read, &data);
    run.blocked += clockSeconds(run.clock) - start;
    if (FAILED(result)) {
        run.failed = "mapping a READBACK buffer failed: " + hresultName(result);
        return;
    }
    const auto* rows = static_cast<const unsigned char*>(data) + dr.footprint.Offset;
    const std::size_t row = static_cast<std::size_t>(run.c.width) *
                            static_cast<std::size_t>(pixelFormats[run.c.format].bytesPerPixel);
    for (int y = 0; y < run.c.height; ++y) {
        std::memcpy(run.destination.data() + run.layout.rowBytes * static_cast<std::size_t>(y),
                    rows + static_cast<std::size_t>(dr.footprint.Footprint.RowPitch) *
                               static_cast<std::size_t>(y),
                    row);
    }
    const D3D12_RANGE written = {0, 0};
    dr.readback[slot]->Unmap(0, &written);
    dr.hostCopy += clockSeconds(run.clock) - start;
}

// Records and runs the frame's draw (unless idle) and its copy into `slot`: on the direct queue
// after the draw, or on the copy queue once the draw's fence is reached. The next draw waits for
// the copy queue's last copy, which reads the same texture. False (the run's failure set) when a
// call failed.
bool submitFrame(CaseRun& run, long long frame, int slot) {
    D3d12Device& d3d = d3d12DeviceOf(run);
    D3d12Run& dr = d3d12Of(run);
    const bool draw = run.c.load == loadDraw;
    if (draw || !dr.onCopyQueue) {
        if (!reset(run, dr.drawAllocators[slot], dr.drawLists[slot], dr.pipeline)) {
            return false;
        }
        if (draw) {
            if (dr.lastCopy > 0) {
                d3d.direct->Wait(d3d.copyFence, dr.lastCopy);
            }
            recordDraw(run, dr.drawLists[slot], frame);
        }
        if (!dr.onCopyQueue) {
            recordCopy(run, dr.drawLists[slot], slot);
        }
        if (!execute(run, dr.drawLists[slot], d3d.direct, d3d.directFence, d3d.directValue)) {
            return false;
        }
        dr.slotFence[slot] = d3d.directFence;
        dr.slotValue[slot] = d3d.directValue;
    }
    if (dr.onCopyQueue) {
        if (draw) {
            d3d.copy->Wait(d3d.directFence, d3d.directValue);
        }
        if (!reset(run, dr.copyAllocators[slot], dr.copyLists[slot], nullptr)) {
            return false;
        }
        recordCopy(run, dr.copyLists[slot], slot);
        if (!execute(run, dr.copyLists[slot], d3d.copy, d3d.copyFence, d3d.copyValue)) {
            return false;
        }
        dr.slotFence[slot] = d3d.copyFence;
        dr.slotValue[slot] = d3d.copyValue;
        dr.lastCopy = d3d.copyValue;
    }
    dr.pending[slot] = true;
    return true;
}

// Hands the client a frame once its copy is done: this one, or for a ring the frame copied N - 1
// frames before (none while the ring fills).
void handOver(CaseRun& run, long long frame, int slot) {
    long long read = 0;
    int readSlot = 0;
    if (!frameToHandOver(run, frame, slot, read, readSlot)) {
        return;
    }
    const double waitStart = clockSeconds(run.clock);
    const bool waited = waitFor(run, readSlot);
    run.blocked += clockSeconds(run.clock) - waitStart;
    if (!waited) {
        return;
    }
    copyOut(run, readSlot);
    if (run.failed.empty()) {
        run.mappedFrame = read;
    }
}

} // namespace

void d3d12DrawAndRead(CaseRun& run, long long frame) {
    const int slot = run.ringSize > 1 ? static_cast<int>(frame % run.ringSize) : 0;
    const double start = clockSeconds(run.clock);
    if (!waitFor(run, slot) || !submitFrame(run, frame, slot)) {
        return;
    }
    run.blocked += clockSeconds(run.clock) - start;
    handOver(run, frame, slot);
}

std::string d3d12DrawOnce(CaseRun& run) {
    D3d12Device& d3d = d3d12DeviceOf(run);
    D3d12Run& dr = d3d12Of(run);
    if (!reset(run, dr.drawAllocators[0], dr.drawLists[0], dr.pipeline)) {
        return run.failed;
    }
    recordDraw(run, dr.drawLists[0], 0);
    if (!execute(run, dr.drawLists[0], d3d.direct, d3d.directFence, d3d.directValue) ||
        !waitForValue(run, d3d.directFence, d3d.directValue)) {
        return run.failed;
    }
    return "";
}

void d3d12Drain(CaseRun& run) {
    const D3d12Run& dr = d3d12Of(run);
    for (int s = 0; s < dr.slots; ++s) {
        waitFor(run, s);
    }
}

void d3d12FillReadback(const CaseRun& run) {
    const D3d12Run& dr = d3d12Of(run);
    for (int s = 0; s < dr.slots; ++s) {
        const D3D12_RANGE read = {0, 0};
        void* data = nullptr;
        if (SUCCEEDED(dr.readback[s]->Map(0, &read, &data))) {
            std::memset(data, fillByte, static_cast<std::size_t>(dr.bufferBytes));
            dr.readback[s]->Unmap(0, nullptr);
        }
    }
}

void d3d12RefillReadback(CaseRun& run) {
    d3d12Drain(run);
    d3d12FillReadback(run);
}

void d3d12TakeSplit(CaseRun& run, CaseResult* result, long long reads) {
    D3d12Run& dr = d3d12Of(run);
    if (result != nullptr) {
        result->hostCopyPerRead.push_back(dr.hostCopy / static_cast<double>(reads));
        if (dr.gpuCopies > 0) {
            result->gpuCopyPerRead.push_back(dr.gpuCopy / static_cast<double>(dr.gpuCopies));
        }
    }
    dr.gpuCopy = 0.0;
    dr.gpuCopies = 0;
    dr.hostCopy = 0.0;
}
