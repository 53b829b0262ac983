// A frame on Direct3D 11: drawn into the target, copied into a staging texture between two
// timestamps, its event waited for, mapped and copied into the client's rows; a ring maps the copy
// of a frame or two earlier, trying D3D11_MAP_FLAG_DO_NOT_WAIT first.
#include "sweep/d3d11/d3d11run.h"

#include "sweep/core/measuring/checks.h"
#include "textout/textout.h"

#include <windows.h>

#include <cstring>

namespace {

// An event or timestamp not come after this long counts as a hung copy (seconds).
const double queryTimeout = 10.0;
// No copy into a staging texture runs faster than this (bytes a second): more than a PCIe 5 x16
// link or a desktop's memory carries. Timestamps that say so time nothing.
const double plausibleCopyRate = 100e9;

std::size_t pixelBytes(const CaseRun& run) {
    return static_cast<std::size_t>(run.c.width) * static_cast<std::size_t>(run.c.height) *
           static_cast<std::size_t>(pixelFormats[run.c.format].bytesPerPixel);
}

// Polls a query until its data is there: S_OK, or the failure or S_FALSE once timed out.
HRESULT pollQuery(const CaseRun& run, ID3D11Query* query, void* data, UINT size) {
    const D3d11Device& dx = d3d11DeviceOf(run);
    const double start = clockSeconds(run.clock);
    HRESULT result = S_FALSE;
    while ((result = dx.context->GetData(query, data, size, 0)) == S_FALSE) {
        if (clockSeconds(run.clock) - start > queryTimeout) {
            break;
        }
        SwitchToThread();
    }
    return result;
}

// The GPU's time between the slot's two timestamps, added to the run's copy time, or counted as
// implausible.
void addCopyTime(const CaseRun& run, int slot) {
    D3d11Run& dr = d3d11Of(run);
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT disjoint{};
    UINT64 stamps[2] = {0, 0};
    if (pollQuery(run, dr.disjoint[slot], &disjoint, sizeof disjoint) != S_OK ||
        pollQuery(run, dr.stamps[slot][0], &stamps[0], sizeof stamps[0]) != S_OK ||
        pollQuery(run, dr.stamps[slot][1], &stamps[1], sizeof stamps[1]) != S_OK ||
        disjoint.Disjoint != FALSE || disjoint.Frequency == 0) {
        return;
    }
    const double seconds = stamps[1] > stamps[0] ? static_cast<double>(stamps[1] - stamps[0]) /
                                                       static_cast<double>(disjoint.Frequency)
                                                 : 0.0;
    if (seconds <= 0.0 || static_cast<double>(pixelBytes(run)) / seconds > plausibleCopyRate) {
        ++dr.implausibleCopies;
        dr.implausibleSeconds = seconds;
        return;
    }
    dr.gpuCopy += seconds;
    ++dr.gpuCopies;
}

// The copy into the staging texture of `slot`, between two timestamps where the device gives
// them, and its event.
void issueCopy(const CaseRun& run, int slot) {
    const D3d11Device& dx = d3d11DeviceOf(run);
    D3d11Run& dr = d3d11Of(run);
    const bool timed = dr.disjoint[slot] != nullptr;
    if (timed) {
        dx.context->Begin(dr.disjoint[slot]);
        dx.context->End(dr.stamps[slot][0]);
    }
    dx.context->CopyResource(dr.staging[slot], dr.target);
    if (timed) {
        dx.context->End(dr.stamps[slot][1]);
        dx.context->End(dr.disjoint[slot]);
    }
    dx.context->End(dr.events[slot]);
    dr.pending[slot] = true;
}

// Waits for the slot's event; false (the run's failure set) when it failed or hung.
bool waitFor(CaseRun& run, int slot) {
    D3d11Run& dr = d3d11Of(run);
    if (!dr.pending[slot]) {
        return true;
    }
    dr.pending[slot] = false;
    BOOL done = FALSE;
    const HRESULT result = pollQuery(run, dr.events[slot], &done, sizeof done);
    if (result != S_OK) {
        run.failed = result == S_FALSE ? "a copy's event query never came"
                                       : "waiting for a copy's event query failed";
        return false;
    }
    return true;
}

// The staging texture of `slot` mapped for reading: a ring's with DO_NOT_WAIT first, and again
// without it where the driver says the copy is still running; false (the run's failure set).
bool mapSlot(CaseRun& run, int slot, D3D11_MAPPED_SUBRESOURCE& mapped) {
    const D3d11Device& dx = d3d11DeviceOf(run);
    const D3d11Run& dr = d3d11Of(run);
    HRESULT result = DXGI_ERROR_WAS_STILL_DRAWING;
    if (run.ringSize > 1) {
        result = dx.context->Map(dr.staging[slot], 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT,
                                 &mapped);
    }
    if (result == DXGI_ERROR_WAS_STILL_DRAWING) {
        result = dx.context->Map(dr.staging[slot], 0, D3D11_MAP_READ, 0, &mapped);
    }
    if (FAILED(result)) {
        run.failed = "mapping a staging texture failed";
        return false;
    }
    return true;
}

// The mapped rows into the client's, at once where their pitch is the same; false (the run's
// failure set) for a row pitch shorter than a row.
bool copyRows(CaseRun& run, const D3D11_MAPPED_SUBRESOURCE& mapped) {
    const std::size_t row = static_cast<std::size_t>(run.c.width) *
                            static_cast<std::size_t>(pixelFormats[run.c.format].bytesPerPixel);
    const auto* source = static_cast<const unsigned char*>(mapped.pData);
    if (mapped.RowPitch < row) {
        run.failed = "Map gave a row pitch of " + std::to_string(mapped.RowPitch) +
                     " bytes for rows of " + std::to_string(row);
        return false;
    }
    if (mapped.RowPitch == run.layout.rowBytes && !run.copyAll) {
        std::memcpy(run.destination.data(), source, run.layout.imageBytes);
        return true;
    }
    for (int y = 0; y < run.c.height; ++y) {
        std::memcpy(run.destination.data() + run.layout.rowBytes * y,
                    source + static_cast<std::size_t>(mapped.RowPitch) * y, row);
    }
    return true;
}

// Hands the client a frame once its copy is done: this one, or for a ring the frame copied N - 1
// frames before (none while the ring fills).
void handOver(CaseRun& run, long long frame, int slot) {
    const D3d11Device& dx = d3d11DeviceOf(run);
    D3d11Run& dr = d3d11Of(run);
    long long read = 0;
    int readSlot = 0;
    if (!frameToHandOver(run, frame, slot, read, readSlot)) {
        return;
    }
    const double waitStart = clockSeconds(run.clock);
    const bool waited = waitFor(run, readSlot);
    const double mapStart = clockSeconds(run.clock);
    run.blocked += mapStart - waitStart;
    if (!waited) {
        return;
    }
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (!mapSlot(run, readSlot, mapped)) {
        return;
    }
    run.blocked += clockSeconds(run.clock) - mapStart;
    const bool copied = copyRows(run, mapped);
    dx.context->Unmap(dr.staging[readSlot], 0);
    dr.hostCopy += clockSeconds(run.clock) - mapStart;
    if (!copied) {
        return;
    }
    if (dr.disjoint[readSlot] != nullptr) {
        addCopyTime(run, readSlot);
    }
    run.mappedFrame = read;
}

} // namespace

void drawD3d11Frame(const CaseRun& run, long long frame) {
    const D3d11Device& dx = d3d11DeviceOf(run);
    const D3d11Run& dr = d3d11Of(run);
    ID3D11DeviceContext* context = dx.context;
    context->OMSetRenderTargets(1, &dr.targetView, nullptr);
    const D3D11_VIEWPORT viewport{
        0.0f, 0.0f, static_cast<float>(run.c.width), static_cast<float>(run.c.height), 0.0f, 1.0f};
    context->RSSetViewports(1, &viewport);
    context->IASetInputLayout(nullptr);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(dr.context->vertex, nullptr, 0);
    context->PSSetShader(dr.context->pixel, nullptr, 0);
    ID3D11ShaderResourceView* view = dr.frames->views[frame % frameImages];
    context->PSSetShaderResources(0, 1, &view);
    context->PSSetConstantBuffers(0, 1, &dr.constants);
    context->Draw(3, 0);
}

void drawAndReadD3d11(CaseRun& run, long long frame) {
    const int slot = run.ringSize > 1 ? static_cast<int>(frame % run.ringSize) : 0;
    const double start = clockSeconds(run.clock);
    if (!waitFor(run, slot)) {
        return;
    }
    if (run.c.load == loadDraw) {
        drawD3d11Frame(run, frame);
    }
    issueCopy(run, slot);
    if (d3d11Of(run).swapChain != nullptr) {
        presentD3d11(run);
    }
    run.blocked += clockSeconds(run.clock) - start;
    handOver(run, frame, slot);
}

bool probeD3d11DoNotWait(const CaseRun& run) {
    const D3d11Device& dx = d3d11DeviceOf(run);
    const D3d11Run& dr = d3d11Of(run);
    // A copy just issued is still running on any GPU that queues work: a driver that maps it at
    // once, every time, waited for it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        drawD3d11Frame(run, 0);
        dx.context->CopyResource(dr.staging[0], dr.target);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        const HRESULT result =
            dx.context->Map(dr.staging[0], 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &mapped);
        if (result == DXGI_ERROR_WAS_STILL_DRAWING) {
            if (SUCCEEDED(dx.context->Map(dr.staging[0], 0, D3D11_MAP_READ, 0, &mapped))) {
                dx.context->Unmap(dr.staging[0], 0);
            }
            return true;
        }
        if (SUCCEEDED(result)) {
            dx.context->Unmap(dr.staging[0], 0);
        }
    }
    return false;
}

void drainD3d11(CaseRun& run) {
    const D3d11Run& dr = d3d11Of(run);
    for (int s = 0; s < dr.slots; ++s) {
        waitFor(run, s);
    }
}

void fillD3d11Staging(CaseRun& run) {
    const D3d11Device& dx = d3d11DeviceOf(run);
    const D3d11Run& dr = d3d11Of(run);
    for (int s = 0; s < dr.slots; ++s) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (dr.staging[s] == nullptr ||
            FAILED(dx.context->Map(dr.staging[s], 0, D3D11_MAP_WRITE, 0, &mapped))) {
            continue;
        }
        std::memset(mapped.pData, fillByte,
                    static_cast<std::size_t>(mapped.RowPitch) *
                        static_cast<std::size_t>(run.c.height));
        dx.context->Unmap(dr.staging[s], 0);
    }
}

void refillD3d11Staging(CaseRun& run) {
    drainD3d11(run);
    fillD3d11Staging(run);
}

void takeD3d11Split(CaseRun& run, CaseResult* result, long long reads) {
    D3d11Run& dr = d3d11Of(run);
    if (result != nullptr) {
        result->hostCopyPerRead.push_back(dr.hostCopy / static_cast<double>(reads));
        std::string notes;
        if (run.ringSize > 1 && !dr.doNotWaitHonoured) {
            notes = "Map waited: DO_NOT_WAIT not honoured";
        }
        if (dr.implausibleCopies > 0) {
            notes += std::string(notes.empty() ? "" : "; ") +
                     "GPU timestamps implausible: a copy of " + std::to_string(pixelBytes(run)) +
                     " bytes in " + fixedFigure(dr.implausibleSeconds * 1e6) + " us";
        } else if (dr.gpuCopies > 0) {
            result->gpuCopyPerRead.push_back(dr.gpuCopy / static_cast<double>(dr.gpuCopies));
        }
        if (!notes.empty() && result->status == statusGood) {
            result->detail = notes;
        }
    }
    dr.gpuCopy = 0.0;
    dr.gpuCopies = 0;
    dr.implausibleCopies = 0;
    dr.hostCopy = 0.0;
}
