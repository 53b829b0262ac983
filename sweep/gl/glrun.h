// What the files of OpenGL's backend share: a case's run and the context as GL holds them, the
// table of its sources, GL's words for the grid's channels and storage, and what each file does
// for the others.
#pragma once

#include "sweep/core/measuring/backend.h"
#include "sweep/gl/functions.h"
#include "sweep/gl/gl.h"
#include "sweep/gl/glheaders.h"
#include "sweep/gl/platforms/platform.h"

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// Queries of a case's copy times, used a frame each in turn: each is read this many frames later.
constexpr int copyQueries = 4;

struct GlContext;

// OpenGL's part of a case's run (CaseRun::own): its surfaces, buffers and fences.
struct GlRun {
    // The run's context, whose entry points the case calls.
    GlContext* context = nullptr;
    int targetWidth = 0; // the drawn-to surface: the window or the framebuffer objects
    int targetHeight = 0;
    const GLuint* textures = nullptr; // the frame images of the case's size, kept across rounds
    // What the drawn-to surface holds a pixel (GL_RGBA8, GL_RGB10_A2, GL_RGBA16F): the frame
    // images are made alike, so that the draw writes their values as they are.
    GLenum colourFormat = GL_RGBA8;
    GLuint renderTexture = 0; // the texture source's colour attachment
    GLuint framebuffer = 0;   // drawn to (multisampled for that source)
    GLuint resolved = 0;      // the multisample source's resolved copy, read from
    GLuint renderbuffers[4] = {};
    int renderbufferCount = 0;
    // A pbuffer or pixmap of the platform's made current for the case: the platform's record.
    void* surface = nullptr;
    GLuint buffers[3] = {};
    GLsync fences[3] = {};
    // A persistent ring's buffers as mapped once, for as long as the case runs.
    const unsigned char* mapped[3] = {};
    // The GPU's copies into the pack buffers timed, a query a frame in turn; one still pending is
    // skipped, never waited for.
    GLuint queries[copyQueries] = {};
    bool queryPending[copyQueries] = {};
    double gpuCopy = 0.0; // seconds the copies took, by the queries read since the last split
    long long gpuCopies = 0;
    double hostCopy = 0.0; // seconds the CPU spent mapping and copying out since then
};

inline GlRun& glOf(const CaseRun& run) {
    return *static_cast<GlRun*>(run.own);
}

// OpenGL's context as the program and the run hold it: where GL's context came from (its row's
// start fills it in), the entry points past 1.1, and the frame images of each size and precision,
// made once, which every case and round of that size and precision draws.
struct GlContext {
    // The platform and EGL device the options chose (its row's open), which its start opens.
    int platform = platformGlx;
    int device = 0;
    ContextOrigin origin;
    // Looked up for the context current when the run prepared it: WGL's belong to that context.
    GlEntryPoints ext = {};
    std::map<std::tuple<int, int, GLenum>, std::vector<GLuint>> frameImageSets;
};

// The entry points of the context a case runs in.
inline const GlEntryPoints& extOf(const CaseRun& run) {
    return glOf(run).context->ext;
}

// The platform the context a case runs in came from, which its surfaces are asked of.
inline int platformOf(const CaseRun& run) {
    return glOf(run).context->origin.platform;
}

// What each source is to GL, a row each in the order of enum Source.
struct SourceEntry {
    // Makes its surfaces and binds them for drawing and reading; "" or why it cannot.
    std::string (*make)(const CaseRun& run);
    // Binds them again, after another case's slice of a duel; null: it cannot share the context.
    void (*bind)(const CaseRun& run);
    // What a read needs first (the multisampled frame resolved), or null.
    void (*beforeRead)(const CaseRun& run);
    bool window;         // the window's buffers: on a window platform only
    bool headless;       // an EGL surface: on the EGL platforms only
    bool ownFramebuffer; // framebuffer objects of its own, which indirect GLX refuses
    bool presented;      // its frames are swapped to be shown, and may be kept elsewhere
    bool glxDrawable;    // a GLX drawable beside the window: on the glx platform only
};
// The table (surfaces.cpp), and a case's row of it.
extern const SourceEntry sourceTable[];
const SourceEntry& sourceOf(const CaseRun& run);
// Why the case cannot run on the context's platform before anything is made, or "".
std::string caseProblem(const GlContext& context, const CaseRun& run);

// GL's words for the grid's channels and storage, in the order of their enums (reads.cpp).
extern const GLenum glChannels[];
extern const GLenum glStorage[];
// One frame of the case: drawn (unless idle), then read by its method.
void drawAndRead(CaseRun& run, long long frame);
// Every buffer of a ring (or the one of pbo and getbuffer) filled with fillByte.
void fillBuffers(const CaseRun& run);
// Waits for a ring's reads, and fills every buffer a read goes through: the checked frame's start.
void refillBuffers(CaseRun& run);
// Whether a method is a persistent ring, coherent or not; whether it is a coherent one.
bool isPersistent(int method);
bool isCoherent(int method);
// Readies the case's buffers: made, filled, a persistent ring's mapped; the GPU's copies timed
// where GL can. "" or GL's refusal.
std::string makeBuffers(CaseRun& run);
// Why glReadnPixels cannot be trusted here: it wrote past a buffer too small, or did not refuse
// it; "".
std::string readnBoundProblem(const CaseRun& run);
// The GPU's copy and the CPU's map and memcpy of the reads since the last call (the row's
// takeSplit).
void takeCopySplit(CaseRun& run, CaseResult* result, long long reads);
// Frees the buffers and queries makeBuffers made.
void deleteBuffers(const CaseRun& run);
// Whether GL times its copies here (GL_ARB_timer_query), for the header.
bool timesCopies(const GlEntryPoints& ext);
// Waits for every read still in a ring's buffers, without mapping them: "" when every fence
// signalled, or why the first did not.
std::string drainRing(const CaseRun& run);
// The reads in flight finished: a ring's are not left to the other side of a duel.
void finish(CaseRun& run);

// The frame images of the case's size and surface's precision, made the first time (frames.cpp).
void useFrameImages(GlContext& context, CaseRun& run);
// Draws frame `frame` over the read rectangle: its image, and its depth plane.
void drawFrame(const CaseRun& run, long long frame);
// Deletes the frame images kept for each size measured.
void releaseFrameImages(GlContext& context);

// "0x0502" (cases.cpp).
std::string hex(unsigned int value);
