// One case on the GL side: the source it reads, the frames it draws and the method reading them.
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

// OpenGL's part of a case's run (CaseRun::own): its surfaces, buffers and fences.
struct GlRun {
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
};

GlRun& glOf(const CaseRun& run) {
    return *static_cast<GlRun*>(run.own);
}

GLuint addRenderbuffer(const CaseRun& run, GLenum internalFormat, int samples) {
    GlRun& gl = glOf(run);
    GLuint renderbuffer = 0;
    ext.glGenRenderbuffers(1, &renderbuffer);
    ext.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    if (samples > 0) {
        ext.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat,
                                             gl.targetWidth, gl.targetHeight);
    } else {
        ext.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, gl.targetWidth, gl.targetHeight);
    }
    gl.renderbuffers[gl.renderbufferCount++] = renderbuffer;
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
std::string makePbufferSource(const CaseRun& run) {
    GlRun& gl = glOf(run);
    const Case& c = run.c;
    std::string problem = usePbuffer(c.width, c.height);
    if (!problem.empty()) {
        return problem;
    }
    gl.pbuffer = true;
    gl.targetWidth = c.width;
    gl.targetHeight = c.height;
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
void bindWindowSource(const CaseRun& run) {
    // Framebuffer 0 is bound already where an indirect context could not bind another.
    if (ext.glBindFramebuffer != nullptr && contextIsDirect()) {
        ext.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glDrawBuffer(GL_BACK);
    glReadBuffer(run.c.source == sourceFront ? GL_FRONT : GL_BACK);
}

std::string makeWindowSource(const CaseRun& run) {
    GlRun& gl = glOf(run);
    int width = 0;
    int height = 0;
    windowSize(width, height);
    if (run.c.width > width || run.c.height > height) {
        return "the window is only " + std::to_string(width) + "x" + std::to_string(height);
    }
    gl.targetWidth = width;
    gl.targetHeight = height;
    bindWindowSource(run);
    return "";
}

// A framebuffer object of the rectangle's size, with depth, its colour a renderbuffer or (for the
// texture source) a texture.
std::string makeFramebufferSource(const CaseRun& run) {
    GlRun& gl = glOf(run);
    const Case& c = run.c;
    std::string missing = missingFramebufferEntryPoints();
    if (!missing.empty()) {
        return missing;
    }
    gl.targetWidth = c.width;
    gl.targetHeight = c.height;
    ext.glGenFramebuffers(1, &gl.framebuffer);
    ext.glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
    if (c.source == sourceTexture) {
        glGenTextures(1, &gl.renderTexture);
        glBindTexture(GL_TEXTURE_2D, gl.renderTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, c.width, c.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        ext.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   gl.renderTexture, 0);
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
void bindFramebufferSource(const CaseRun& run) {
    const GlRun& gl = glOf(run);
    ext.glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
}

// A multisampled framebuffer object drawn to, resolved before each read into one read from.
std::string makeMultisampleSource(const CaseRun& run) {
    GlRun& gl = glOf(run);
    const Case& c = run.c;
    std::string missing = missingFramebufferEntryPoints();
    if (missing.empty()) {
        missing = missingMultisampleEntryPoints();
    }
    if (!missing.empty()) {
        return missing;
    }
    gl.targetWidth = c.width;
    gl.targetHeight = c.height;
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
    ext.glGenFramebuffers(1, &gl.resolved);
    ext.glBindFramebuffer(GL_FRAMEBUFFER, gl.resolved);
    ext.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  addRenderbuffer(run, GL_RGBA8, 0));
    std::string problem = framebufferProblem("resolved");
    if (!problem.empty()) {
        return problem;
    }
    ext.glGenFramebuffers(1, &gl.framebuffer);
    ext.glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
    ext.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  addRenderbuffer(run, GL_RGBA8, samples));
    ext.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  addRenderbuffer(run, GL_DEPTH_COMPONENT24, samples));
    return framebufferProblem("multisampled");
}

void resolveMultisample(const CaseRun& run) {
    const GlRun& gl = glOf(run);
    ext.glBindFramebuffer(GL_READ_FRAMEBUFFER, gl.framebuffer);
    ext.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl.resolved);
    ext.glBlitFramebuffer(0, 0, run.c.width, run.c.height, 0, 0, run.c.width, run.c.height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    ext.glBindFramebuffer(GL_FRAMEBUFFER, gl.resolved);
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
static_assert(sizeof sourceTable / sizeof sourceTable[0] == sourceImage, "a row per source");

const SourceEntry& sourceOf(const CaseRun& run) {
    return sourceTable[run.c.source];
}

// Binds what the next draw goes to: a framebuffer object, or framebuffer 0 bound already.
void bindDrawTarget(const CaseRun& run) {
    const GlRun& gl = glOf(run);
    if (gl.framebuffer != 0) {
        ext.glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
    }
}

// OpenGL's context as the run holds it: the frame images of each size, made once, which every
// case and round of that size draws.
struct GlContext {
    std::map<std::pair<int, int>, std::vector<GLuint>> frameImageSets;
};

void useFrameImages(GlContext& context, CaseRun& run) {
    GlRun& gl = glOf(run);
    std::vector<GLuint>& set = context.frameImageSets[{run.c.width, run.c.height}];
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
    gl.textures = set.data();
}

// Draws frame `frame` over the read rectangle: its image, and its depth plane.
void drawFrame(const CaseRun& run, long long frame) {
    const GlRun& gl = glOf(run);
    bindDrawTarget(run);
    glViewport(0, 0, gl.targetWidth, gl.targetHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, gl.targetWidth, 0.0, gl.targetHeight, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const int image = static_cast<int>(frame % frameImages);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, gl.textures[image]);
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
void bindReadSource(const CaseRun& run) {
    if (sourceOf(run).beforeRead != nullptr) {
        sourceOf(run).beforeRead(run);
    }
}

void readInto(const CaseRun& run, void* pixels) {
    const GlRun& gl = glOf(run);
    const PixelFormat& f = pixelFormats[run.c.format];
    const GLenum format = glChannels[f.channels];
    const GLenum type = glStorage[f.storage];
    if (methodTable[run.c.method].source == sourceTexture) {
        glBindTexture(GL_TEXTURE_2D, gl.renderTexture);
        glGetTexImage(GL_TEXTURE_2D, 0, format, type, pixels);
        return;
    }
    glReadPixels(0, 0, run.c.width, run.c.height, format, type, pixels);
}

std::size_t copyBytes(const CaseRun& run) {
    return run.copyAll ? run.layout.totalBytes : run.layout.imageBytes;
}

// Copies the mapped buffer `slot` out; false when it cannot be mapped.
bool copyOut(CaseRun& run, int slot) {
    GlRun& gl = glOf(run);
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, gl.buffers[slot]);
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
void readToClient(CaseRun& run, long long frame, double start) {
    readInto(run, run.destination.data());
    run.blocked += clockSeconds() - start;
    run.mappedFrame = frame;
}

// Into one pack buffer, mapped and copied out at once.
void readAndMap(CaseRun& run, long long frame, double start) {
    GlRun& gl = glOf(run);
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, gl.buffers[0]);
    readInto(run, nullptr);
    run.blocked += clockSeconds() - start;
    copyOut(run, 0);
    run.mappedFrame = frame;
}

// Into one pack buffer, its data got with glGetBufferSubData.
void readAndGetData(CaseRun& run, long long frame, double start) {
    GlRun& gl = glOf(run);
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, gl.buffers[0]);
    readInto(run, nullptr);
    ext.glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(copyBytes(run)),
                           run.destination.data());
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    run.blocked += clockSeconds() - start;
    run.mappedFrame = frame;
}

// A ring: read frame n into buffer n mod N, then map the frame read N - 1 frames ago.
void readIntoRing(CaseRun& run, long long frame, double start) {
    GlRun& gl = glOf(run);
    const int slot = static_cast<int>(frame % run.ringSize);
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, gl.buffers[slot]);
    readInto(run, nullptr);
    gl.fences[slot] = ext.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    run.blocked += clockSeconds() - start;
    const long long earlier = frame - (run.ringSize - 1);
    if (earlier < run.ringStart) {
        return;
    }
    const int old = static_cast<int>(earlier % run.ringSize);
    const double waitStart = clockSeconds();
    ext.glClientWaitSync(gl.fences[old], GL_SYNC_FLUSH_COMMANDS_BIT, fenceTimeout);
    ext.glDeleteSync(gl.fences[old]);
    gl.fences[old] = nullptr;
    run.blocked += clockSeconds() - waitStart;
    copyOut(run, old);
    run.mappedFrame = earlier;
}

// The frame step of each row of the method table, in its order.
void (*const frameSteps[])(CaseRun&, long long, double) = {
    readToClient, readAndMap, readIntoRing, readIntoRing, readAndGetData, readToClient,
};
static_assert(sizeof frameSteps / sizeof frameSteps[0] == methodCopy, "a step per GL method");

// One frame of the case: draw (unless idle), then read by its method.
void oneFrame(CaseRun& run, long long frame) {
    if (run.c.load == loadDraw) {
        drawFrame(run, frame);
    }
    const double start = clockSeconds();
    bindReadSource(run);
    frameSteps[run.c.method](run, frame, start);
}

void fillBuffers(CaseRun& run) {
    GlRun& gl = glOf(run);
    const std::vector<unsigned char> fill(run.layout.totalBytes, fillByte);
    for (int i = 0; i < run.ringSize; ++i) {
        ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, gl.buffers[i]);
        ext.glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(fill.size()), fill.data(),
                         GL_STREAM_READ);
    }
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

// Waits for every read still in a ring's buffers, without mapping them.
void drainRing(const CaseRun& run) {
    GlRun& gl = glOf(run);
    for (GLsync& fence : gl.fences) {
        if (fence != nullptr) {
            ext.glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, fenceTimeout);
            ext.glDeleteSync(fence);
            fence = nullptr;
        }
    }
}

// Waits for a ring's reads, and fills every buffer a read goes through: the checked frame's start.
void refill(CaseRun& run) {
    if (run.ringSize > 0) {
        drainRing(run);
        fillBuffers(run);
    }
}

void releaseRun(CaseRun& run) {
    if (run.own == nullptr) {
        return;
    }
    GlRun& gl = glOf(run);
    // The buffers were made only once the case was found to have them.
    if (gl.buffers[0] != 0) {
        drainRing(run);
        ext.glDeleteBuffers(run.ringSize, gl.buffers);
    }
    if (gl.renderTexture != 0) {
        glDeleteTextures(1, &gl.renderTexture);
    }
    if (gl.framebuffer != 0 || gl.resolved != 0) {
        ext.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ext.glDeleteFramebuffers(1, &gl.framebuffer);
        ext.glDeleteFramebuffers(1, &gl.resolved);
    }
    if (gl.renderbufferCount > 0) {
        ext.glDeleteRenderbuffers(gl.renderbufferCount, gl.renderbuffers);
    }
    if (gl.pbuffer) {
        leavePbuffer();
    }
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    while (glGetError() != GL_NO_ERROR) {
    }
    delete &gl;
    run.own = nullptr;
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
    const MethodEntry& method = methodTable[c.method];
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

// Makes the case's surfaces and buffers and sets the state it reads with; "" or why it cannot run.
std::string make(void* context, CaseRun& run) {
    run.own = new GlRun();
    GlRun& gl = glOf(run);
    const Case& c = run.c;
    while (glGetError() != GL_NO_ERROR) {
    }
    run.presented = sourceTable[c.source].presented;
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
        useFrameImages(*static_cast<GlContext*>(context), run);
        if (run.ringSize > 0) {
            ext.glGenBuffers(run.ringSize, gl.buffers);
            fillBuffers(run);
        }
        if (c.load == loadIdle) {
            drawFrame(run, 0);
        }
        problem = glProblem();
    }
    return problem;
}

// Binds again what a case draws to and reads from, after the other case's slice of a duel. Draw
// and read buffers are a framebuffer object's own state; framebuffer 0's are set again.
void activate(CaseRun& run) {
    sourceOf(run).bind(run);
    glPixelStorei(GL_PACK_ALIGNMENT, run.c.alignment);
}

} // namespace

void windowSizeFor(const std::vector<Case>& cases, int& width, int& height) {
    width = smallestWindow;
    height = smallestWindow;
    for (const Case& c : cases) {
        // The grid holds other APIs' cases too; the table has OpenGL's sources only.
        if (caseApi(c) == apiGl && sourceTable[c.source].window) {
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

// What GL's calls reported as failed since the last time, "" when none.
std::string takeCallErrors() {
    return glProblem();
}

// The reads in flight finished: a ring's are not left to the other side's time.
void finish(CaseRun&) {
    glFinish();
}

std::string glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

void describe(Environment& environment) {
    environment.vendor = glText(GL_VENDOR);
    environment.renderer = glText(GL_RENDERER);
    environment.version = glText(GL_VERSION);
    environment.platform = platformName(contextOrigin.platform);
    environment.direct = contextIsDirect();
    environment.device = contextOrigin.deviceName;
    environment.deviceNumber = contextOrigin.device;
    environment.devices = contextOrigin.devices;
}

void* prepare() {
    prepareSweep();
    catchWindowSystemErrors();
    return new GlContext();
}

void describeGl(void*, Environment& environment) {
    describe(environment);
}

// At the end: the frame images kept for each size measured, and the context itself.
void release(void* context) {
    auto* gl = static_cast<GlContext*>(context);
    for (auto& entry : gl->frameImageSets) {
        glDeleteTextures(static_cast<GLsizei>(entry.second.size()), entry.second.data());
    }
    delete gl;
}

} // namespace

const SweepBackend glBackend = {
    "gl",    prepare,  describeGl, canRunBeside,   takeWindowSystemError,
    release, make,     oneFrame,   takeCallErrors, refill,
    finish,  activate, nullptr,    releaseRun,
};
