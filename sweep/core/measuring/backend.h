// What a graphics API gives the sweep, only what differs between APIs: its context made ready,
// a case's surfaces made, one frame drawn and read, its reads in flight
// finished, its own split of a read, its window system's errors; and the case driver, the core's,
// that measures every API's cases through it.
#pragma once

#include "sweep/core/measuring/checks.h"
#include "sweep/core/measuring/results.h"

#include <cstdint>
#include <string>
#include <vector>

// One case's run as the driver and the backend share it. The driver lays out the client's bytes,
// counts the frames and checks what they hand over; the backend's `make` says what its surfaces
// hold and keeps everything of its own in `own`, and each of its frames reads into `destination`.
struct CaseRun {
    Case c;
    // Its API's preferred pair, which the case's format may be: formatOf(preferred, c.format).
    PreferredFormat preferred;
    Layout layout;
    std::vector<unsigned char> destination; // the client's bytes: every read lands here
    int ringSize = 0; // buffers the method reads into, a ring when more than one
    Target target;    // what the surfaces hold: set by `make`
    // Its frames are swapped to be shown, and the window system may keep them elsewhere: a frame
    // that is not the one drawn is then undefined, not wrong. Set by `make`.
    bool presented = false;
    bool copyAll = false;       // the checked frame: buffers copied out with the guard zone too
    long long frame = 0;        // the next frame to draw
    long long ringStart = 0;    // the first frame read into the ring since it was last filled
    long long mappedFrame = -1; // the frame the last read handed to the client
    double blocked = 0.0;       // CPU time blocked in the API's calls since the driver took it
    SweepClock clock;           // the driver's: what the run's time and `blocked` are read by
    std::string failed;         // a call that failed during the frames: they stop there
    std::string wrongFrame;     // the driver's: the first frame a ring handed over wrong
    void* own = nullptr;        // the backend's: its surfaces, buffers, fences
};

// The case's format as its API reads it: the table's row or the API's preferred pair.
const PixelFormat& formatOf(const CaseRun& run);

// The frame whose read a backend hands over after reading frame `frame` into slot `slot`: that
// frame itself without a ring; with a ring of N, the one read N - 1 frames before, in its own
// slot. False while the ring fills, with none to hand over.
bool frameToHandOver(const CaseRun& run, long long frame, int slot, long long& read, int& readSlot);

struct SweepBackend {
    const char* api; // as the record names it
    // Once the API is open and started (OpenGL's context current): from the context its open made
    // (null where it has none), the backend's, the state every case shares, which the run holds
    // and passes back: the same one filled in, or another that keeps it; the API's preferred pair,
    // where it has one, in `preferred`, which the run holds too; from then on the window system's
    // errors are kept for takeError instead of ending the program.
    void* (*prepare)(void* apiContext, PreferredFormat& preferred);
    // Whether a case can hold its surfaces while another case runs, of this API or another.
    bool (*canRunBeside)(const Case& c);
    // The window system's first error since the last call, "" when none.
    std::string (*takeError)();
    // At the end: the context and what it kept from case to case, and the API with it (what its
    // open made: no close follows).
    void (*release)(void* context);

    // A case's run, the driver's `c`, `layout`, `destination` and `ringSize` set: makes its
    // surfaces and buffers and draws an idle case's one frame; "" or why the case cannot run here
    // (unsupported). What was made is released by releaseRun all the same.
    std::string (*make)(void* context, CaseRun& run);
    // Frame `frame`: drawn (unless idle) and read by the case's method. What a read hands to the
    // client goes to `destination` with its frame in `mappedFrame` (a ring hands over an earlier
    // one, or none while it fills); the time blocked in the API is added to `blocked`.
    void (*frame)(CaseRun& run, long long frame);
    // The errors the API keeps for the asking (GL's), "" when none: taken after the warm-up, at
    // the end of a run and of a duel's slice. Null where each call's failure goes to `failed`.
    std::string (*takeCallErrors)();
    // Waits for every read in flight, a ring's included, without handing any over, and fills
    // every buffer a read goes through with fillByte: the checked frame's start.
    void (*refill)(CaseRun& run);
    // The reads in flight finished within a block's slice, not left to the next side's time.
    void (*finish)(CaseRun& run);
    // Binds the case's surfaces again after another side's slice; null where nothing is bound.
    void (*activate)(CaseRun& run);
    // Where the API splits a read: its parts since the last call, kept in `result` for `reads`
    // reads (null result: forgotten). Null where it splits nothing.
    void (*takeSplit)(CaseRun& run, CaseResult* result, long long reads);
    // Frees what `make` made, whether or not it finished.
    void (*releaseRun)(CaseRun& run);
};

// An API as the run holds it: its backend and the context its prepare made.
struct ApiInUse {
    const SweepBackend* backend = nullptr;
    void* context = nullptr;
};

// A seat of a block: a case through its API, or its A/A twin (the same case again, held apart,
// whose figures are the twin's).
struct BlockSeat {
    ApiInUse api;
    CaseResult* result = nullptr;
    bool twin = false;
};

// How a step measures: one case's run of a round, and a block of cases side by side.
struct CaseDriver {
    // A case's run: made, warmed up, timed, released; its first run also checks a whole frame
    // outside the timing; every run judges the status. A case that is not ok keeps no figures and
    // is not measured again. `twin`: the run is the A/A control's second; `block`: its duel's
    // number (0: none).
    void (*round)(const ApiInUse& api, CaseResult& result, int round, const MeasureOptions& options,
                  bool twin, int block);
    // A block of cases side by side, each through its own API: made and warmed up in the seats'
    // order (the sequencer's random one, so that no case takes the same memory in every block),
    // then the slices (duel.h) in orders drawn from `order`; each seat's figures kept with
    // `block`; all released at its end. A seat that cannot be made leaves the block.
    void (*block)(const std::vector<BlockSeat>& seats, int round, const MeasureOptions& options,
                  int block, std::uint64_t order);
};
// The core's driver, the sweep's own.
extern const CaseDriver caseDriver;
