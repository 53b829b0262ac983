// OpenGL's side of the sweep as the program sees it: the state set once the window exists, the
// window's size for a grid, and OpenGL as a backend (glBackend).
#pragma once

#include "sweep/core/apis/api.h"
#include "sweep/core/measuring/backend.h"
#include "sweep/core/measuring/results.h"

#include <cstddef>
#include <string>
#include <vector>

// OpenGL's sources. pbuffer: an EGL pbuffer surface, the headless counterpart of the window's
// buffers; glx-pbuffer and glx-pixmap: GLX's drawables beside the window.
enum GlSource {
    sourceBack,
    sourceFront,
    sourceFbo,
    sourceTexture,
    sourceMultisample,
    sourcePbuffer,
    sourceGlxPbuffer,
    sourceGlxPixmap,
    glSourceCount
};
// OpenGL's methods. Persistent rings: pack buffers of immutable storage mapped once, not coherent
// (a barrier before each fence) or coherent. getsubimage: glGetTextureSubImage of the texture
// source's rectangle; readn: glReadnPixels, bounded by the client's buffer.
enum GlMethod {
    methodSync,
    methodPbo,
    methodRing2,
    methodRing3,
    methodGetBuffer,
    methodGetTex,
    methodPersistentRing2,
    methodPersistentRing3,
    methodCoherentRing2,
    methodCoherentRing3,
    methodGetTextureSub,
    methodReadn,
    glMethodCount
};
// Their rows, in the order of the enums.
extern const SourceRow glSourceTable[];
extern const MethodRow glMethodTable[];
// OpenGL's row of the registry.
extern const GraphicsApi glApi;

// Once the window exists: state every case shares, the preferred pair.
void prepareSweep(PreferredFormat& preferred);
// The side the window needs for the window-source cases of a grid.
void windowSizeFor(const std::vector<Case>& cases, int& width, int& height);
// OpenGL as the sweep's backend.
extern const SweepBackend glBackend;
