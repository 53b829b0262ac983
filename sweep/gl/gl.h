// OpenGL's side of one case: its source and method, the timed reads and the checks of the reads;
// the sweep reaches it through glBackend.
#pragma once

#include "sweep/core/apis/api.h"
#include "sweep/core/measuring/backend.h"
#include "sweep/core/measuring/results.h"

#include <cstddef>
#include <string>
#include <vector>

// OpenGL's sources. pbuffer: an EGL pbuffer surface, the headless counterpart of the window's
// buffers.
enum GlSource {
    sourceBack,
    sourceFront,
    sourceFbo,
    sourceTexture,
    sourceMultisample,
    sourcePbuffer,
    glSourceCount
};
// OpenGL's methods.
enum GlMethod {
    methodSync,
    methodPbo,
    methodRing2,
    methodRing3,
    methodGetBuffer,
    methodGetTex,
    glMethodCount
};
// Their rows, in the order of the enums.
extern const SourceRow glSourceTable[];
extern const MethodRow glMethodTable[];
// OpenGL's row of the registry.
extern const GraphicsApi glApi;

// Once the window exists: state every case shares, entry points, the preferred pair.
void prepareSweep();
// One run of a case: its surfaces made, warmed up, timed once, released, so that GL holds one
// case at a time. The first run also checks a whole frame outside the timing and sets the
// status; a case that is not ok keeps no figures and is not measured again. `twin` records the
// figure as the A/A control's second run; `block` the duel the run belongs to (0: none).
void measureRound(CaseResult& result, int round, const MeasureOptions& options, bool twin = false,
                  int block = 0);
// Frees the frame images kept for each size measured.
void releaseFrameImages();
// The side the window needs for the window-source cases of a grid.
void windowSizeFor(const std::vector<Case>& cases, int& width, int& height);
// OpenGL as the sweep's backend.
extern const SweepBackend glBackend;
