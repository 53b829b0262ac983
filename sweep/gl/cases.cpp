// One case on the GL side: the source it reads, the frames it draws, its method, the timing.
#include "sweep/gl/gl.h"

#include "sweep/core/measuring/duel.h"
#include "sweep/gl/functions.h"
#include "sweep/core/running/environment.h"
#include "sweep/core/measuring/checks.h"
#include "sweep/gl/platforms/platform.h"
#include "sweep/gl/platforms/windowsystem.h"

#include "stats/stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

// Samples of the multisampled framebuffer object.
static const int multisampleSamples = 4;
// A fence that is not signalled after this long counts as a hung read (nanoseconds).
static const GLuint64 fenceTimeout = 10000000000ull;
// The smallest window: GLUT and window managers dislike tiny ones.
static const int smallestWindow = 64;

// GL's words for the grid's channels and storage, in the order of their enums.
static const GLenum glChannels[] = {GL_RGB, GL_RGBA, GL_BGR, GL_BGRA, GL_RED, GL_DEPTH_COMPONENT};
static const GLenum glStorage[] = {
    GL_UNSIGNED_BYTE,        GL_UNSIGNED_INT_8_8_8_8,     GL_UNSIGNED_INT_8_8_8_8_REV,
    GL_UNSIGNED_SHORT_5_6_5, GL_UNSIGNED_SHORT_5_6_5_REV, GL_FLOAT,
    GL_UNSIGNED_INT};
static_assert(sizeof glChannels / sizeof glChannels[0] == channelsCount, "a GL word each");
static_assert(sizeof glStorage / sizeof glStorage[0] == storageCount, "a GL word each");

static std::string hex(unsigned int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// The place of `word` in `words`, or `count` when it is not there.
static int indexOf(const GLenum* words, int count, GLint word) {
    int i = 0;
    while (i < count && static_cast<GLint>(words[i]) != word) {
        ++i;
    }
    return i;
}

void prepareSweep() {
    loadGlEntryPoints();
    GLint format = 0;
    GLint type = 0;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
    while (glGetError() != GL_NO_ERROR) {
    }
    setPreferredFormat(indexOf(glChannels, channelsCount, format),
                       indexOf(glStorage, storageCount, type), hex(static_cast<unsigned>(format)),
                       hex(static_cast<unsigned>(type)));

    // The frame is the texture's bytes as they are: no lighting, blending, dithering or fog.
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

namespace {

const char* glErrorName(GLenum error) {
    switch (error) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default:
        return "GL error";
    }
}

// Everything one case holds while it runs.
struct Run {
    Case c;
    Layout layout;
    Target target;
    int targetWidth = 0; // the drawn-to surface: the window or the framebuffer objects
    int targetHeight = 0;
    const GLuint* textures = nullptr; // the frame images of the case's size, kept across rounds
    GLuint renderTexture = 0;         // the texture source's colour attachment
    GLuint framebuffer = 0;           // drawn to (multisampled for that source)
    GLuint resolved = 0;              // the multisample source's resolved copy, read from
    GLuint renderbuffers[4] = {};
    int renderbufferCount = 0;
    bool pbuffer = false; // an EGL pbuffer was made current for the case
    GLuint buffers[3] = {};
    GLsync fences[3] = {};
    int ringSize = 0;           // buffers of a ring method, 1 for pbo and getbuffer
    long long frame = 0;        // the next frame to draw
    long long ringStart = 0;    // the first frame read into the ring since it was last filled
    long long mappedFrame = -1; // the frame the last read handed to the client
    std::vector<unsigned char> destination;
    double blocked = 0.0;
    bool copyAll = false; // copy the guard zone out of buffers too, for the checked frame
    std::string wrongFrame;
};

// The frame whose pixels the read of frame `frame` should hold: without drawing, the first one.
long long frameShown(const Run& run, long long frame) {
    return run.c.load == loadIdle ? 0 : frame;
}

GLuint addRenderbuffer(Run& run, GLenum internalFormat, int samples) {
    GLuint renderbuffer = 0;
    ext.glGenRenderbuffers(1, &renderbuffer);
    ext.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    if (samples > 0) {
        ext.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat,
                                             run.targetWidth, run.targetHeight);
    } else {
        ext.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, run.targetWidth,
                                  run.targetHeight);
    }
    run.renderbuffers[run.renderbufferCount++] = renderbuffer;
    return renderbuffer;
}

std::string framebufferProblem(const char* which) {
    const GLenum status = ext.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        return "";
    }
    return std::string("the ") + which + " framebuffer object is incomplete (status " +
           hex(status) + ")";
}

// The pbuffer: an EGL surface of the rectangle's size made current, drawn and read through
// framebuffer 0.
std::string makePbufferSource(Run& run) {
    const Case& c = run.c;
    std::string problem = usePbuffer(c.width, c.height);
    if (!problem.empty()) {
        return problem;
    }
    run.pbuffer = true;
    run.targetWidth = c.width;
    run.targetHeight = c.height;
    if (ext.glBindFramebuffer != nullptr) {
        ext.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Drawn and read where the surface draws: Mesa's pbuffer has one buffer, named GL_BACK for
    // drawing and GL_FRONT for reading.
    GLint buffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &buffer);
    glDrawBuffer(static_cast<GLenum>(buffer));
    glReadBuffer(static_cast<GLenum>(buffer));
    return "";
}

// The window's buffers: drawn to the back one, read from the back or the front.
void bindWindowSource(const Run& run) {
    // Framebuffer 0 is bound already where an indirect context could not bind another.
    if (ext.glBindFramebuffer != nullptr && contextIsDirect()) {
        ext.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glDrawBuffer(GL_BACK);
    glReadBuffer(run.c.source == sourceFront ? GL_FRONT : GL_BACK);
}

std::string makeWindowSource(Run& run) {
    int width = 0;
    int height = 0;
    windowSize(width, height);
    if (run.c.width > width || run.c.height > height) {
        return "the window is only " + std::to_string(width) + "x" + std::to_string(height);
    }
    run.targetWidth = width;
    run.targetHeight = height;
    bindWindowSource(run);
    return "";
}

// A framebuffer object of the rectangle's size, with depth, its colour a renderbuffer or (for the
// texture source) a texture.
std::string makeFramebufferSource(Run& run) {
    const Case& c = run.c;
    std::string missing = missingFramebufferEntryPoints();
    if (!missing.empty()) {
        return missing;
    }
    run.targetWidth = c.width;
    run.targetHeight = c.height;
    ext.glGenFramebuffers(1, &run.framebuffer);
    ext.glBindFramebuffer(GL_FRAMEBUFFER, run.framebuffer);
    if (c.source == sourceTexture) {
        glGenTextures(1, &run.renderTexture);
        glBindTexture(GL_TEXTURE_2D, run.renderTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, c.width, c.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        ext.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   run.renderTexture, 0);
    } else {
        ext.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      addRenderbuffer(run, GL_RGBA8, 0));
    }
    ext.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  addRenderbuffer(run, GL_DEPTH_COMPONENT24, 0));
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return framebufferProblem("drawn");
}

// Draw and read buffers are a framebuffer object's own state: binding it binds them.
void bindFramebufferSource(const Run& run) {
    ext.glBindFramebuffer(GL_FRAMEBUFFER, run.framebuffer);
}

// A multisampled framebuffer object drawn to, resolved before each read into one read from.
std::string makeMultisampleSource(Run& run) {
    const Case& c = run.c;
    std::string missing = missingFramebufferEntryPoints();
    if (missing.empty()) {
        missing = missingMultisampleEntryPoints();
    }
    if (!missing.empty()) {
        return missing;
    }
    run.targetWidth = c.width;
    run.targetHeight = c.height;
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    if (most < 2) {
        return "no multisampled framebuffer objects (GL_MAX_SAMPLES is " + std::to_string(most) +
               ")";
    }
    if (isDepthFormat(c.format)) {
        return "a multisampled depth buffer holds no single value per pixel to read";
    }
    const int samples = std::min(most, multisampleSamples);
    ext.glGenFramebuffers(1, &run.resolved);
    ext.glBindFramebuffer(GL_FRAMEBUFFER, run.resolved);
    ext.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  addRenderbuffer(run, GL_RGBA8, 0));
    std::string problem = framebufferProblem("resolved");
    if (!problem.empty()) {
        return problem;
    }
    ext.glGenFramebuffers(1, &run.framebuffer);
    ext.glBindFramebuffer(GL_FRAMEBUFFER, run.framebuffer);
    ext.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  addRenderbuffer(run, GL_RGBA8, samples));
    ext.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  addRenderbuffer(run, GL_DEPTH_COMPONENT24, samples));
    return framebufferProblem("multisampled");
}

void resolveMultisample(const Run& run) {
    ext.glBindFramebuffer(GL_READ_FRAMEBUFFER, run.framebuffer);
    ext.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, run.resolved);
    ext.glBlitFramebuffer(0, 0, run.c.width, run.c.height, 0, 0, run.c.width, run.c.height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    ext.glBindFramebuffer(GL_FRAMEBUFFER, run.resolved);
}

// What each source is to GL, a row each in the order of enum Source.
struct SourceEntry {
    // Makes its surfaces and binds them for drawing and reading; "" or why it cannot.
    std::string (*make)(Run& run);
    // Binds them again, after another case's slice of a duel; null: it cannot share the context.
    void (*bind)(const Run& run);
    // What a read needs first (the multisampled frame resolved), or null.
    void (*beforeRead)(const Run& run);
    bool window;         // the window's buffers: on a window platform only
    bool headless;       // an EGL surface: on the EGL platforms only
    bool ownFramebuffer; // framebuffer objects of its own, which indirect GLX refuses
    bool presented;      // its frames are swapped to be shown, and may be kept elsewhere
};
const SourceEntry sourceTable[] = {
    {makeWindowSource, bindWindowSource, nullptr, true, false, false, false},           // back
    {makeWindowSource, bindWindowSource, nullptr, true, false, false, true},            // front
    {makeFramebufferSource, bindFramebufferSource, nullptr, false, false, true, false}, // fbo
    {makeFramebufferSource, bindFramebufferSource, nullptr, false, false, true, false}, // texture
    {makeMultisampleSource, bindFramebufferSource, resolveMultisample, false, false, true,
     false}, // multisample
    // One pbuffer is current at a time: switching surfaces is no part of a read.
    {makePbufferSource, nullptr, nullptr, false, true, false, false}, // pbuffer
};
// OpenGL's sources only: the rest are another API's.
static_assert(sizeof sourceTable / sizeof sourceTable[0] == glSourceCount, "a row per source");

const SourceEntry& sourceOf(const Run& run) {
    return sourceTable[run.c.source];
}

// Binds what the next draw goes to: a framebuffer object, or framebuffer 0 bound already.
void bindDrawTarget(const Run& run) {
    if (run.framebuffer != 0) {
        ext.glBindFramebuffer(GL_FRAMEBUFFER, run.framebuffer);
    }
}

// The frame images of each size, made once: every case and round of that size draws them.
std::map<std::pair<int, int>, std::vector<GLuint>> frameImageSets;

void useFrameImages(Run& run) {
    std::vector<GLuint>& set = frameImageSets[{run.c.width, run.c.height}];
    if (set.empty()) {
        set.assign(frameImages, 0);
        glGenTextures(frameImages, set.data());
        for (int f = 0; f < frameImages; ++f) {
            glBindTexture(GL_TEXTURE_2D, set[f]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            const std::vector<unsigned char> image = patternImage(run.c.width, run.c.height, f);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, run.c.width, run.c.height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, image.data());
        }
    }
    run.textures = set.data();
}

// Draws frame `frame` over the read rectangle: its image, and its depth plane.
void drawFrame(const Run& run, long long frame) {
    bindDrawTarget(run);
    glViewport(0, 0, run.targetWidth, run.targetHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, run.targetWidth, 0.0, run.targetHeight, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const int image = static_cast<int>(frame % frameImages);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, run.textures[image]);
    const int w = run.c.width;
    const int h = run.c.height;
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (const auto& corner : corners) {
        // glOrtho(..., -1, 1) puts eye z at window depth (1 - z) / 2.
        const double depth = patternCornerDepth(corner[0] * w, corner[1] * h, image);
        glTexCoord2d(corner[0], corner[1]);
        glVertex3d(corner[0] * w, corner[1] * h, 1.0 - 2.0 * depth);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    if (sourceOf(run).presented) {
        swapWindowBuffers();
    }
}

// Readies what the read reads from: for the multisample source, resolves into it first.
void bindReadSource(const Run& run) {
    if (sourceOf(run).beforeRead != nullptr) {
        sourceOf(run).beforeRead(run);
    }
}

void readInto(const Run& run, void* pixels) {
    const PixelFormat& f = pixelFormats[run.c.format];
    const GLenum format = glChannels[f.channels];
    const GLenum type = glStorage[f.storage];
    if (glMethodTable[run.c.method].source == sourceTexture) {
        glBindTexture(GL_TEXTURE_2D, run.renderTexture);
        glGetTexImage(GL_TEXTURE_2D, 0, format, type, pixels);
        return;
    }
    glReadPixels(0, 0, run.c.width, run.c.height, format, type, pixels);
}

std::size_t copyBytes(const Run& run) {
    return run.copyAll ? run.layout.totalBytes : run.layout.imageBytes;
}

// Copies the mapped buffer `slot` out; false when it cannot be mapped.
bool copyOut(Run& run, int slot) {
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, run.buffers[slot]);
    double start = clockSeconds();
    const void* mapped = ext.glMapBufferRange(
        GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(copyBytes(run)), GL_MAP_READ_BIT);
    run.blocked += clockSeconds() - start;
    if (mapped != nullptr) {
        std::memcpy(run.destination.data(), mapped, copyBytes(run));
    }
    start = clockSeconds();
    if (mapped != nullptr) {
        ext.glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    run.blocked += clockSeconds() - start;
    return mapped != nullptr;
}

// The read of one frame by each method, after the draw; `start` is when the read began (the
// multisample source's resolve is part of it). Each adds the time it blocks in GL.

// Into client memory: glReadPixels, or glGetTexImage of the texture source.
void readToClient(Run& run, long long frame, double start) {
    readInto(run, run.destination.data());
    run.blocked += clockSeconds() - start;
    run.mappedFrame = frame;
}

// Into one pack buffer, mapped and copied out at once.
void readAndMap(Run& run, long long frame, double start) {
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, run.buffers[0]);
    readInto(run, nullptr);
    run.blocked += clockSeconds() - start;
    copyOut(run, 0);
    run.mappedFrame = frame;
}

// Into one pack buffer, its data got with glGetBufferSubData.
void readAndGetData(Run& run, long long frame, double start) {
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, run.buffers[0]);
    readInto(run, nullptr);
    ext.glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(copyBytes(run)),
                           run.destination.data());
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    run.blocked += clockSeconds() - start;
    run.mappedFrame = frame;
}

// A ring: read frame n into buffer n mod N, then map the frame read N - 1 frames ago.
void readIntoRing(Run& run, long long frame, double start) {
    const int slot = static_cast<int>(frame % run.ringSize);
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, run.buffers[slot]);
    readInto(run, nullptr);
    run.fences[slot] = ext.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    run.blocked += clockSeconds() - start;
    const long long earlier = frame - (run.ringSize - 1);
    if (earlier < run.ringStart) {
        return;
    }
    const int old = static_cast<int>(earlier % run.ringSize);
    const double waitStart = clockSeconds();
    ext.glClientWaitSync(run.fences[old], GL_SYNC_FLUSH_COMMANDS_BIT, fenceTimeout);
    ext.glDeleteSync(run.fences[old]);
    run.fences[old] = nullptr;
    run.blocked += clockSeconds() - waitStart;
    copyOut(run, old);
    run.mappedFrame = earlier;
    if (run.wrongFrame.empty() &&
        !frameNumberMatches(run.c, run.target, static_cast<int>(frameShown(run, earlier)),
                            run.destination.data())) {
        const CheckResult check = checkRead(
            run.c, run.target, static_cast<int>(frameShown(run, earlier)), run.destination.data());
        run.wrongFrame =
            "frame " + std::to_string(earlier) + " as mapped from the ring: " + check.what;
    }
}

// The frame step of each row of the method table, in its order.
void (*const frameSteps[])(Run&, long long, double) = {
    readToClient, readAndMap, readIntoRing, readIntoRing, readAndGetData, readToClient,
};
static_assert(sizeof frameSteps / sizeof frameSteps[0] == glMethodCount, "a step per GL method");

// One frame of the case: draw (unless idle), then read by its method.
void oneFrame(Run& run) {
    if (run.c.load == loadDraw) {
        drawFrame(run, run.frame);
    }
    const long long frame = run.frame++;
    const double start = clockSeconds();
    bindReadSource(run);
    frameSteps[run.c.method](run, frame, start);
}

void fillBuffers(Run& run) {
    const std::vector<unsigned char> fill(run.layout.totalBytes, fillByte);
    for (int i = 0; i < run.ringSize; ++i) {
        ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, run.buffers[i]);
        ext.glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(fill.size()), fill.data(),
                         GL_STREAM_READ);
    }
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

// Waits for every read still in a ring's buffers, without mapping them.
void drainRing(Run& run) {
    for (GLsync& fence : run.fences) {
        if (fence != nullptr) {
            ext.glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, fenceTimeout);
            ext.glDeleteSync(fence);
            fence = nullptr;
        }
    }
}

void release(Run& run) {
    if (run.ringSize > 0) {
        drainRing(run);
        ext.glDeleteBuffers(run.ringSize, run.buffers);
    }
    if (run.renderTexture != 0) {
        glDeleteTextures(1, &run.renderTexture);
    }
    if (run.framebuffer != 0 || run.resolved != 0) {
        ext.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ext.glDeleteFramebuffers(1, &run.framebuffer);
        ext.glDeleteFramebuffers(1, &run.resolved);
    }
    if (run.renderbufferCount > 0) {
        ext.glDeleteRenderbuffers(run.renderbufferCount, run.renderbuffers);
    }
    if (run.pbuffer) {
        leavePbuffer();
    }
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    while (glGetError() != GL_NO_ERROR) {
    }
}

std::string glProblem() {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) {
        return "";
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    return std::string(glErrorName(error)) + " (" + hex(error) + ")";
}

// Why the case cannot run before anything is made, or "".
std::string caseProblem(const Case& c) {
    const PixelFormat& f = pixelFormats[c.format];
    const int platform = contextOrigin.platform;
    const SourceEntry& source = sourceTable[c.source];
    if (source.window && !windowPlatform(platform)) {
        return std::string("no window on ") + platformName(platform) +
               ": the pbuffer source is the headless counterpart of its buffers";
    }
    if (source.headless && windowPlatform(platform)) {
        return std::string("an EGL surface: read on egl-device and egl-surfaceless, not on ") +
               platformName(platform);
    }
    if (source.window && source.presented && isDepthFormat(c.format)) {
        return "the window has one depth buffer for both: its depth is read from back";
    }
    const MethodRow& method = glMethodTable[c.method];
    if (method.source == sourceTexture && isDepthFormat(c.format)) {
        return "the texture holds colour only, no depth to get";
    }
    // The X server refuses the buffer and framebuffer object requests of an indirect context,
    // and Mesa's client has been seen to crash in the next request that waits for a reply (a
    // glGetIntegerv), in a few quick sweeps in a hundred under load: none is sent.
    if (method.buffers > 0 && !contextIsDirect()) {
        return "indirect GLX carries no pixel buffer objects: their requests are refused";
    }
    if (source.ownFramebuffer && !contextIsDirect()) {
        return "indirect GLX carries no framebuffer objects: their requests are refused";
    }
    if (method.buffers > 0) {
        std::string missing = missingBufferEntryPoints();
        if (!missing.empty()) {
            return missing;
        }
    }
    if (method.needsFences) {
        std::string missing = missingFenceEntryPoints();
        if (!missing.empty()) {
            return missing;
        }
    }
    unsigned char bytes[16];
    const Target target;
    if (expectedPixel(c.format, target, Rgba8{}, 0.0, bytes) != f.bytesPerPixel) {
        return "no check for the pair " + formatLabel(c.format);
    }
    return "";
}

// The timed reads of one round: whole batches until `seconds` have passed.
RunFigures timedRun(Run& run, double seconds, long long batch) {
    run.blocked = 0.0;
    RunFigures timed;
    const double start = clockSeconds();
    double elapsed = 0.0;
    do {
        for (long long i = 0; i < batch; ++i) {
            oneFrame(run);
        }
        timed.reads += batch;
        elapsed = clockSeconds() - start;
    } while (elapsed < seconds);
    timed.secondsPerRead = elapsed / static_cast<double>(timed.reads);
    timed.blockedPerRead = run.blocked / static_cast<double>(timed.reads);
    return timed;
}

// One more frame, outside the timing, with every byte it may touch filled first, checked whole.
CheckResult checkedFrame(Run& run) {
    run.copyAll = true;
    std::fill(run.destination.begin(), run.destination.end(), fillByte);
    if (run.ringSize > 0) {
        drainRing(run);
        fillBuffers(run);
        run.ringStart = run.frame;
    }
    const long long before = run.mappedFrame;
    for (int i = 0; i < std::max(1, run.ringSize); ++i) {
        oneFrame(run);
    }
    run.copyAll = false;
    if (run.mappedFrame == before) {
        CheckResult nothing;
        nothing.good = false;
        nothing.what = "no frame came out of the buffers";
        return nothing;
    }
    return checkRead(run.c, run.target, static_cast<int>(frameShown(run, run.mappedFrame)),
                     run.destination.data());
}

// Warms a case up (the ring full, the driver's paths taken); the time a frame took, or a negative
// time after a GL error, which the result then holds.
double warmUp(Run& run, double seconds, CaseResult& result) {
    const double perFrame = warmUpFrames(
        run.ringSize, seconds, [](void* r) { oneFrame(*static_cast<Run*>(r)); },
        [](void*) { return false; }, &run);
    const std::string problem = glProblem();
    if (!problem.empty()) {
        result.status = statusUnsupported;
        result.detail = problem;
        return -1.0;
    }
    return perFrame;
}

// The case's status after a run: a GL error, a stale frame from a ring, a bad checked frame.
void judge(const Run& run, const CheckResult& check, CaseResult& result) {
    const std::string problem = glProblem();
    if (!problem.empty()) {
        result.status = statusUnsupported;
        result.detail = problem;
    } else if (sourceOf(run).presented && (!run.wrongFrame.empty() || !check.good)) {
        // The window system may keep the shown frame elsewhere: not a fault of the read.
        result.status = statusUndefined;
        result.detail = "the front buffer does not hold the frame shown: " +
                        (run.wrongFrame.empty() ? check.what : run.wrongFrame);
    } else if (!run.wrongFrame.empty()) {
        result.status = statusWrong;
        result.detail = run.wrongFrame;
    } else if (!check.good) {
        result.status = statusWrong;
        result.detail = check.what;
    }
}

void measure(Run& run, const MeasureOptions& options, CaseResult& result, int round, bool twin,
             int block) {
    const double perFrame = warmUp(run, options.seconds, result);
    if (perFrame < 0.0) {
        return;
    }
    // About ten batches a round, so that the clock is read rarely.
    const long long batch =
        std::max(1LL, static_cast<long long>(options.seconds / 10.0 / std::max(perFrame, 1e-9)));
    const bool first = result.rounds.empty();
    keepFigures(result, round, twin, block, timedRun(run, options.seconds, batch));
    // The whole frame is checked on the case's first round; a ring's frame numbers every round.
    CheckResult check;
    if (first) {
        check = checkedFrame(run);
    }
    judge(run, check, result);
}

// Makes the case's surfaces and buffers and sets the state it reads with; "" or why it cannot run.
std::string prepareRun(Run& run) {
    const Case& c = run.c;
    while (glGetError() != GL_NO_ERROR) {
    }
    run.layout = readLayout(c);
    run.destination.assign(run.layout.totalBytes, fillByte);
    std::string problem = caseProblem(c);
    if (problem.empty()) {
        problem = sourceTable[c.source].make(run);
    }
    if (problem.empty()) {
        GLint bits = 0;
        glGetIntegerv(GL_ALPHA_BITS, &bits);
        run.target.alphaBits = bits;
        glGetIntegerv(GL_DEPTH_BITS, &bits);
        run.target.depthBits = bits;
        if (isDepthFormat(c.format) && run.target.depthBits == 0) {
            problem = "the source has no depth buffer";
        }
    }
    if (problem.empty()) {
        glPixelStorei(GL_PACK_ALIGNMENT, c.alignment);
        useFrameImages(run);
        run.ringSize = glMethodTable[c.method].buffers;
        if (run.ringSize > 0) {
            ext.glGenBuffers(run.ringSize, run.buffers);
            fillBuffers(run);
        }
        if (c.load == loadIdle) {
            drawFrame(run, 0);
        }
        problem = glProblem();
    }
    return problem;
}

// After a run: its memcpy ceiling once, or no figures at all for a read found unsupported.
void afterRun(CaseResult& result, const MeasureOptions& options) {
    const Case& c = result.c;
    if (result.status == statusUnsupported) {
        dropFigures(result);
    } else if (result.memcpyBytesPerSecond <= 0.0 && !result.rounds.empty()) {
        result.memcpyBytesPerSecond = memcpyRate(static_cast<std::size_t>(c.width) * c.height *
                                                     pixelFormats[c.format].bytesPerPixel,
                                                 options);
    }
}

// Binds again what a case draws to and reads from, after the other case's slice of a duel. Draw
// and read buffers are a framebuffer object's own state; framebuffer 0's are set again.
void activate(const Run& run) {
    sourceOf(run).bind(run);
    glPixelStorei(GL_PACK_ALIGNMENT, run.c.alignment);
}

// A run as a side of a duel, its slices timed by the core's turns.
DuelSide duelSide(Run& run, double perFrame) {
    DuelSide side;
    side.run = &run;
    side.perFrame = perFrame;
    side.activate = [](void* r) { activate(*static_cast<Run*>(r)); };
    side.frame = [](void* r) { oneFrame(*static_cast<Run*>(r)); };
    // The slice's reads finished within it: a ring's are not left to the other case's time.
    side.finish = [](void*) { glFinish(); };
    side.takeBlocked = [](void* r) {
        Run& run = *static_cast<Run*>(r);
        const double blocked = run.blocked;
        run.blocked = 0.0;
        return blocked;
    };
    side.problem = [](void*) { return glProblem(); };
    return side;
}

} // namespace

void windowSizeFor(const std::vector<Case>& cases, int& width, int& height) {
    width = smallestWindow;
    height = smallestWindow;
    for (const Case& c : cases) {
        // The grid holds other APIs' cases too; the table has OpenGL's sources only.
        if (c.api == &glApi && sourceTable[c.source].window) {
            width = std::max(width, c.width);
            height = std::max(height, c.height);
        }
    }
}

namespace {

// A case whose surfaces are bound to be read can hold them while another runs; a pbuffer must be
// current, and so runs alone.
bool canRunBeside(const Case& c) {
    return sourceTable[c.source].bind != nullptr;
}

// The two runs of a duel, a side each.
Run duelRuns[2];

void makeDuelRun(int k, CaseResult& result, const MeasureOptions& options, double& perFrame) {
    Run& run = duelRuns[k];
    run = Run();
    run.c = result.c;
    const std::string problem = prepareRun(run);
    if (!problem.empty()) {
        result.status = statusUnsupported;
        result.detail = problem;
        return;
    }
    perFrame = warmUp(run, options.seconds, result);
}

DuelSide duelSideOf(int k, double perFrame) {
    return duelSide(duelRuns[k], perFrame);
}

void judgeDuelRun(int k, CaseResult& result) {
    activate(duelRuns[k]);
    judge(duelRuns[k], CheckResult(), result);
}

void releaseDuelRun(int k) {
    release(duelRuns[k]);
    duelRuns[k] = Run();
}

const DuelRuns duelRunsOf = {makeDuelRun, duelSideOf, judgeDuelRun, releaseDuelRun, afterRun};

} // namespace

void measureRound(CaseResult& result, int round, const MeasureOptions& options, bool twin,
                  int block) {
    if (result.status != statusGood) {
        return;
    }
    Run run;
    run.c = result.c;
    const std::string problem = prepareRun(run);
    if (!problem.empty()) {
        result.status = statusUnsupported;
        result.detail = problem;
    } else {
        measure(run, options, result, round, twin, block);
    }
    release(run);
    afterRun(result, options);
}

void releaseFrameImages() {
    for (auto& entry : frameImageSets) {
        glDeleteTextures(static_cast<GLsizei>(entry.second.size()), entry.second.data());
    }
    frameImageSets.clear();
}

namespace {

void prepare() {
    prepareSweep();
    catchWindowSystemErrors();
}

} // namespace

const SweepBackend glBackend = {
    "gl",
    prepare,
    measureRound,
    canRunBeside,
    &duelRunsOf,
    takeWindowSystemError,
    releaseFrameImages,
};
