// OpenGL as the sweep's backend: the state every case shares set once, a case's run made and
// released, GL's errors, what GL says of itself, and its row.
#include "sweep/gl/gl.h"

#include "sweep/core/running/environment.h"
#include "sweep/gl/functions.h"
#include "sweep/gl/glrun.h"
#include "sweep/gl/platforms/platform.h"
#include "sweep/gl/platforms/windowsystem.h"

#include <cstdio>

std::string hex(unsigned int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

namespace {

// The place of `word` in `words`, or `count` when it is not there.
int indexOf(const GLenum* words, int count, GLint word) {
    int i = 0;
    while (i < count && static_cast<GLint>(words[i]) != word) {
        ++i;
    }
    return i;
}

} // namespace

void prepareSweep(PreferredFormat& preferred) {
    GLint format = 0;
    GLint type = 0;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
    while (glGetError() != GL_NO_ERROR) {
    }
    preferred = preferredPair(indexOf(glChannels, channelsCount, format),
                              indexOf(glStorage, storageCount, type),
                              hex(static_cast<unsigned>(format)), hex(static_cast<unsigned>(type)));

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

std::string glProblem() {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) {
        return "";
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    return std::string(glErrorName(error)) + " (" + hex(error) + ")";
}

// The bits of alpha and depth the surfaces hold; "" or why a depth read has none to read.
std::string readTargetBits(CaseRun& run) {
    GLint bits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &bits);
    run.target.alphaBits = bits;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    run.target.depthBits = bits;
    if (isDepthFormat(run.c.format) && run.target.depthBits == 0) {
        return "the source has no depth buffer";
    }
    return "";
}

// What a read needs once the surfaces are there: the pack alignment, the frame images, the
// method's buffers, glReadnPixels' bound tried, an idle case's one frame; "" or GL's error.
std::string readyReads(GlContext& context, CaseRun& run) {
    glPixelStorei(GL_PACK_ALIGNMENT, run.c.alignment);
    useFrameImages(context, run);
    std::string problem = run.ringSize > 0 ? makeBuffers(run) : "";
    if (problem.empty() && run.c.method == methodReadn) {
        problem = readnBoundProblem(run);
    }
    if (!problem.empty()) {
        return problem;
    }
    if (run.c.load == loadIdle) {
        drawFrame(run, 0);
    }
    return glProblem();
}

// Makes the case's surfaces and buffers and sets the state it reads with; "" or why it cannot run.
std::string make(void* context, CaseRun& run) {
    auto* gl = new GlRun();
    gl->context = static_cast<GlContext*>(context);
    run.own = gl;
    const Case& c = run.c;
    while (glGetError() != GL_NO_ERROR) {
    }
    run.presented = sourceTable[c.source].presented;
    std::string problem = caseProblem(*static_cast<const GlContext*>(context), run);
    if (problem.empty()) {
        problem = sourceTable[c.source].make(run);
    }
    if (problem.empty()) {
        problem = readTargetBits(run);
    }
    if (problem.empty()) {
        problem = readyReads(*gl->context, run);
    }
    return problem;
}

// Deletes the case's buffers, textures, framebuffer objects and renderbuffers.
void deleteObjects(const CaseRun& run, GlRun& gl) {
    const GlEntryPoints& ext = extOf(run);
    // The buffers were made only once the case was found to have them.
    if (gl.buffers[0] != 0) {
        deleteBuffers(run);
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
}

void releaseRun(CaseRun& run) {
    if (run.own == nullptr) {
        return;
    }
    GlRun& gl = glOf(run);
    deleteObjects(run, gl);
    if (gl.surface != nullptr) {
        leavePbuffer(gl.context->origin.platform, gl.surface);
    }
    // The next case starts from the window's buffers and no error.
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    while (glGetError() != GL_NO_ERROR) {
    }
    delete &gl;
    run.own = nullptr;
}

// Binds again what a case draws to and reads from, after the other case's slice of a duel. Draw
// and read buffers are a framebuffer object's own state; framebuffer 0's are set again.
void activate(CaseRun& run) {
    sourceOf(run).bind(run);
    glPixelStorei(GL_PACK_ALIGNMENT, run.c.alignment);
}

// A case whose surfaces are bound to be read can hold them while another runs; a pbuffer must be
// current, and so runs alone.
bool canRunBeside(const Case& c) {
    return sourceTable[c.source].bind != nullptr;
}

// What GL's calls reported as failed since the last time, "" when none.
std::string takeCallErrors() {
    return glProblem();
}

// The context its row's open made and its start filled in, with the entry points of the context
// now current.
void* prepare(void* opened, PreferredFormat& preferred) {
    auto* context = static_cast<GlContext*>(opened);
    loadGlEntryPoints(context->origin.platform, context->ext);
    prepareSweep(preferred);
    catchWindowSystemErrors();
    return context;
}

// At the end: the frame images kept for each size measured, and the context itself.
void release(void* context) {
    auto* gl = static_cast<GlContext*>(context);
    releaseFrameImages(*gl);
    delete gl;
}

// OpenGL's cases, field by field.
constexpr SweepBackend glBackendRow() {
    SweepBackend row{};
    row.api = "gl";
    row.prepare = prepare;
    row.canRunBeside = canRunBeside;
    row.takeError = takeWindowSystemError;
    row.release = release;
    row.make = make;
    row.frame = drawAndRead;
    row.takeCallErrors = takeCallErrors;
    row.refill = refillBuffers;
    row.finish = finish;
    row.activate = activate;
    row.takeSplit = takeCopySplit;
    row.releaseRun = releaseRun;
    return row;
}

} // namespace

constexpr SweepBackend glBackend = glBackendRow();
