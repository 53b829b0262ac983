// A frame read by each of GL's methods: into client memory, through one pack buffer mapped or
// got, through a ring of them with fences; the time each blocks in GL.
#include "sweep/gl/glrun.h"

#include "sweep/core/measuring/checks.h"
#include "sweep/gl/functions.h"

#include <cstring>

// A fence that is not signalled after this long counts as a hung read (nanoseconds).
static const GLuint64 fenceTimeout = 10000000000ull;

// GL's words for the grid's channels and storage, in the order of their enums.
const GLenum glChannels[] = {GL_RGB,     GL_RGBA, GL_BGR, GL_BGRA, GL_RED, GL_DEPTH_COMPONENT,
                             GL_ABGR_EXT};
const GLenum glStorage[] = {
    GL_UNSIGNED_BYTE,        GL_UNSIGNED_INT_8_8_8_8,        GL_UNSIGNED_INT_8_8_8_8_REV,
    GL_UNSIGNED_SHORT_5_6_5, GL_UNSIGNED_SHORT_5_6_5_REV,    GL_FLOAT,
    GL_UNSIGNED_INT,         GL_UNSIGNED_INT_2_10_10_10_REV, GL_HALF_FLOAT};
static_assert(sizeof glChannels / sizeof glChannels[0] == channelsCount, "a GL word each");
static_assert(sizeof glStorage / sizeof glStorage[0] == storageCount, "a GL word each");

namespace {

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
    if (glMethodTable[run.c.method].source == sourceTexture) {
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
static_assert(sizeof frameSteps / sizeof frameSteps[0] == glMethodCount, "a step per GL method");

} // namespace

void drawAndRead(CaseRun& run, long long frame) {
    if (run.c.load == loadDraw) {
        drawFrame(run, frame);
    }
    const double start = clockSeconds();
    bindReadSource(run);
    frameSteps[run.c.method](run, frame, start);
}

void fillBuffers(const CaseRun& run) {
    const GlRun& gl = glOf(run);
    const std::vector<unsigned char> fill(run.layout.totalBytes, fillByte);
    for (int i = 0; i < run.ringSize; ++i) {
        ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, gl.buffers[i]);
        ext.glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(fill.size()), fill.data(),
                         GL_STREAM_READ);
    }
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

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

// As the row's `refill` takes it, which other backends write through.
// cppcheck-suppress constParameter
void refillBuffers(CaseRun& run) {
    if (run.ringSize > 0) {
        drainRing(run);
        fillBuffers(run);
    }
}

void finish(CaseRun&) {
    glFinish();
}
