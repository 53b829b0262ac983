// A case's surfaces on GL, a source each: the window's buffers, framebuffer objects, a texture,
// a multisampled framebuffer object, an EGL pbuffer and a GLX pbuffer and pixmap, made, bound
// again and readied for a read, and what keeps a case from running here.
#include "sweep/gl/glrun.h"

#include "sweep/gl/functions.h"
#include "sweep/gl/gl.h"
#include "sweep/gl/platforms/platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Samples of the multisampled framebuffer object.
static const int multisampleSamples = 4;
// The smallest window: GLUT and window managers dislike tiny ones.
static const int smallestWindow = 64;

namespace {

// The colour the framebuffer objects hold: the precision of the image the case reads, so that a
// 10-bit or half-float read hands over what a 10-bit or HDR frame holds; 8 bits for the rest.
GLenum colourFormatOf(const CaseRun& run) {
    switch (formatOf(run).storage) {
    case storageInt2101010Rev:
        return GL_RGB10_A2;
    case storageHalf:
        return GL_RGBA16F;
    default:
        return GL_RGBA8;
    }
}

GLuint addRenderbuffer(const CaseRun& run, GLenum internalFormat, int samples) {
    const GlEntryPoints& ext = extOf(run);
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

std::string framebufferProblem(const GlEntryPoints& ext, const char* which) {
    const GLenum status = ext.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        return "";
    }
    return std::string("the ") + which + " framebuffer object is incomplete (status " +
           hex(status) + ")";
}

// A surface of the platform's own made current (`problem` empty), drawn and read through
// framebuffer 0.
std::string drawOnOwnSurface(const CaseRun& run, const std::string& problem) {
    const GlEntryPoints& ext = extOf(run);
    GlRun& gl = glOf(run);
    const Case& c = run.c;
    if (!problem.empty()) {
        return problem;
    }
    gl.targetWidth = c.width;
    gl.targetHeight = c.height;
    if (ext.glBindFramebuffer != nullptr) {
        ext.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Drawn and read where the surface draws: Mesa's pbuffer has one buffer, named GL_BACK for
    // drawing and GL_FRONT for reading. A GLX drawable keeps the window's GL_BACK as the
    // context's state: its own buffers decide (a pixmap has its front only).
    GLint buffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &buffer);
    if (sourceOf(run).glxDrawable) {
        GLboolean doubleBuffered = GL_FALSE;
        glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
        buffer = doubleBuffered == GL_TRUE ? GL_BACK : GL_FRONT;
    }
    glDrawBuffer(static_cast<GLenum>(buffer));
    glReadBuffer(static_cast<GLenum>(buffer));
    return "";
}

// A pbuffer of the rectangle's size: EGL's on the EGL platforms, GLX's beside the window.
std::string makePbufferSource(const CaseRun& run) {
    return drawOnOwnSurface(
        run, usePbuffer(platformOf(run), run.c.width, run.c.height, glOf(run).surface));
}

// A GLX pixmap of the rectangle's size, the frame drawn to it and read from it.
std::string makePixmapSource(const CaseRun& run) {
    return drawOnOwnSurface(
        run, usePixmap(platformOf(run), run.c.width, run.c.height, glOf(run).surface));
}

// The window's buffers: drawn to the back one, read from the back or the front.
void bindWindowSource(const CaseRun& run) {
    const GlEntryPoints& ext = extOf(run);
    // Framebuffer 0 is bound already where an indirect context could not bind another.
    if (ext.glBindFramebuffer != nullptr && contextIsDirect(platformOf(run))) {
        ext.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glDrawBuffer(GL_BACK);
    glReadBuffer(run.c.source == sourceFront ? GL_FRONT : GL_BACK);
}

std::string makeWindowSource(const CaseRun& run) {
    GlRun& gl = glOf(run);
    int width = 0;
    int height = 0;
    windowSize(platformOf(run), width, height);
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
    const GlEntryPoints& ext = extOf(run);
    GlRun& gl = glOf(run);
    const Case& c = run.c;
    std::string missing = missingFramebufferEntryPoints(ext);
    if (!missing.empty()) {
        return missing;
    }
    gl.targetWidth = c.width;
    gl.targetHeight = c.height;
    gl.colourFormat = colourFormatOf(run);
    ext.glGenFramebuffers(1, &gl.framebuffer);
    ext.glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
    if (c.source == sourceTexture) {
        glGenTextures(1, &gl.renderTexture);
        glBindTexture(GL_TEXTURE_2D, gl.renderTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.colourFormat), c.width, c.height, 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        ext.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   gl.renderTexture, 0);
    } else {
        ext.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      addRenderbuffer(run, gl.colourFormat, 0));
    }
    ext.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  addRenderbuffer(run, GL_DEPTH_COMPONENT24, 0));
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return framebufferProblem(ext, "drawn");
}

// Draw and read buffers are a framebuffer object's own state: binding it binds them.
void bindFramebufferSource(const CaseRun& run) {
    const GlEntryPoints& ext = extOf(run);
    const GlRun& gl = glOf(run);
    ext.glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
}

// Why a multisampled framebuffer object cannot be read here, or ""; the samples it takes.
std::string multisampleProblem(const GlEntryPoints& ext, const Case& c, int& samples) {
    std::string missing = missingFramebufferEntryPoints(ext);
    if (missing.empty()) {
        missing = missingMultisampleEntryPoints(ext);
    }
    if (!missing.empty()) {
        return missing;
    }
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    if (most < 2) {
        return "no multisampled framebuffer objects (GL_MAX_SAMPLES is " + std::to_string(most) +
               ")";
    }
    if (isDepthFormat(c.format)) {
        return "a multisampled depth buffer holds no single value per pixel to read";
    }
    samples = std::min(most, multisampleSamples);
    return "";
}

// A multisampled framebuffer object drawn to, resolved before each read into one read from.
std::string makeMultisampleSource(const CaseRun& run) {
    const GlEntryPoints& ext = extOf(run);
    GlRun& gl = glOf(run);
    int samples = 0;
    std::string problem = multisampleProblem(ext, run.c, samples);
    if (!problem.empty()) {
        return problem;
    }
    gl.targetWidth = run.c.width;
    gl.targetHeight = run.c.height;
    gl.colourFormat = colourFormatOf(run);
    ext.glGenFramebuffers(1, &gl.resolved);
    ext.glBindFramebuffer(GL_FRAMEBUFFER, gl.resolved);
    ext.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  addRenderbuffer(run, gl.colourFormat, 0));
    problem = framebufferProblem(ext, "resolved");
    if (!problem.empty()) {
        return problem;
    }
    ext.glGenFramebuffers(1, &gl.framebuffer);
    ext.glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
    ext.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  addRenderbuffer(run, gl.colourFormat, samples));
    ext.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  addRenderbuffer(run, GL_DEPTH_COMPONENT24, samples));
    return framebufferProblem(ext, "multisampled");
}

void resolveMultisample(const CaseRun& run) {
    const GlEntryPoints& ext = extOf(run);
    const GlRun& gl = glOf(run);
    ext.glBindFramebuffer(GL_READ_FRAMEBUFFER, gl.framebuffer);
    ext.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl.resolved);
    ext.glBlitFramebuffer(0, 0, run.c.width, run.c.height, 0, 0, run.c.width, run.c.height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    ext.glBindFramebuffer(GL_FRAMEBUFFER, gl.resolved);
}

} // namespace

const SourceEntry sourceTable[] = {
    {makeWindowSource, bindWindowSource, nullptr, true, false, false, false, false}, // back
    {makeWindowSource, bindWindowSource, nullptr, true, false, false, true, false},  // front
    {makeFramebufferSource, bindFramebufferSource, nullptr, false, false, true, false,
     false}, // fbo
    {makeFramebufferSource, bindFramebufferSource, nullptr, false, false, true, false,
     false}, // texture
    {makeMultisampleSource, bindFramebufferSource, resolveMultisample, false, false, true, false,
     false}, // multisample
    // One pbuffer is current at a time: switching surfaces is no part of a read.
    {makePbufferSource, nullptr, nullptr, false, true, false, false, false}, // pbuffer
    // GLX's drawables beside the window, each current in its turn as the EGL pbuffer is.
    {makePbufferSource, nullptr, nullptr, false, false, false, false, true}, // glx-pbuffer
    {makePixmapSource, nullptr, nullptr, false, false, false, false, true},  // glx-pixmap
};
// OpenGL's sources only: the rest are another API's.
static_assert(sizeof sourceTable / sizeof sourceTable[0] == glSourceCount, "a row per source");

const SourceEntry& sourceOf(const CaseRun& run) {
    return sourceTable[run.c.source];
}

namespace {

// Why the case's source cannot be read here, or "".
std::string sourceProblem(const Case& c, int platform) {
    const SourceEntry& source = sourceTable[c.source];
    if (source.window && !windowPlatform(platform)) {
        return std::string("no window on ") + platformName(platform) +
               ": the pbuffer source is the headless counterpart of its buffers";
    }
    if (source.headless && windowPlatform(platform)) {
        return std::string("an EGL surface: read on egl-device and egl-surfaceless, not on ") +
               platformName(platform);
    }
    if (source.glxDrawable && platform != platformGlx) {
        return std::string("a GLX drawable: read on glx, not on ") + platformName(platform);
    }
    if (source.window && source.presented && isDepthFormat(c.format)) {
        return "the window has one depth buffer for both: its depth is read from back";
    }
    if (glMethodTable[c.method].source == sourceTexture && isDepthFormat(c.format)) {
        return "the texture holds colour only, no depth to get";
    }
    // The X server refuses the buffer and framebuffer object requests of an indirect context,
    // and Mesa's client has been seen to crash in the next request that waits for a reply (a
    // glGetIntegerv), in a few quick sweeps in a hundred under load: none is sent.
    if (glMethodTable[c.method].buffers > 0 && !contextIsDirect(platform)) {
        return "indirect GLX carries no pixel buffer objects: their requests are refused";
    }
    if (source.ownFramebuffer && !contextIsDirect(platform)) {
        return "indirect GLX carries no framebuffer objects: their requests are refused";
    }
    return "";
}

// Why GL cannot hand over the case's format here, or "": ABGR needs its extension, half floats
// OpenGL 3.0 or theirs (indirect GLX's 1.4 may carry neither).
std::string formatProblem(const CaseRun& run) {
    const PixelFormat& f = formatOf(run);
    if (f.channels == channelsAbgr && !hasGlExtension("GL_EXT_abgr")) {
        return "no GL_EXT_abgr: GL_ABGR_EXT is not a format of this implementation";
    }
    if (f.storage == storageHalf && !hasGl(3, 0, "GL_ARB_half_float_pixel")) {
        return "neither OpenGL 3.0 nor GL_ARB_half_float_pixel: no GL_HALF_FLOAT reads";
    }
    return "";
}

// What a method of OpenGL 4.4 and 4.5 needs and this context lacks, or "".
std::string newerMethodProblem(const GlEntryPoints& ext, int method) {
    if (isPersistent(method)) {
        if (!hasGl(4, 4, "GL_ARB_buffer_storage")) {
            return "neither OpenGL 4.4 nor GL_ARB_buffer_storage: no persistent mapping";
        }
        return missingPersistentEntryPoints(ext);
    }
    if (method == methodGetTextureSub &&
        (!hasGl(4, 5, "GL_ARB_get_texture_sub_image") || ext.glGetTextureSubImage == nullptr)) {
        return "neither OpenGL 4.5 nor GL_ARB_get_texture_sub_image: no glGetTextureSubImage";
    }
    if (method == methodReadn && ext.glReadnPixels == nullptr) {
        return "neither OpenGL 4.5 nor GL_KHR_robustness nor GL_ARB_robustness: no "
               "glReadnPixels";
    }
    return "";
}

// Why the case's method cannot read here: entry points missing, or no check of its pair; "".
std::string methodProblem(const CaseRun& run) {
    const GlEntryPoints& ext = extOf(run);
    const Case& c = run.c;
    const MethodRow& method = glMethodTable[c.method];
    if (method.buffers > 0) {
        std::string missing = missingBufferEntryPoints(ext);
        if (!missing.empty()) {
            return missing;
        }
    }
    if (method.needsFences) {
        std::string missing = missingFenceEntryPoints(ext);
        if (!missing.empty()) {
            return missing;
        }
    }
    std::string newer = newerMethodProblem(ext, c.method);
    if (!newer.empty()) {
        return newer;
    }
    unsigned char bytes[16];
    const Target target;
    if (expectedPixel(formatOf(run), target, Rgba8{}, 0.0, bytes) != formatOf(run).bytesPerPixel) {
        return "no check for the pair " + formatLabel(run.preferred, c.format);
    }
    return "";
}

} // namespace

std::string caseProblem(const GlContext& context, const CaseRun& run) {
    std::string problem = sourceProblem(run.c, context.origin.platform);
    if (problem.empty()) {
        problem = formatProblem(run);
    }
    return problem.empty() ? methodProblem(run) : problem;
}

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
