// A frame read by each of GL's methods: into client memory, through one pack buffer mapped or
// got, through a ring of them with fences, mapped each frame or once for good; the time each blocks
// in GL, and the GPU's copy against the CPU's map and memcpy where GL times its copies.
#include "sweep/gl/glrun.h"

#include "sweep/core/measuring/checks.h"
#include "sweep/gl/functions.h"

#include <algorithm>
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

// The read of the case's rectangle into `pixels`, client memory or an offset in the bound pack
// buffer: glReadPixels, or the method's own call.
void readInto(const CaseRun& run, void* pixels) {
    const GlEntryPoints& ext = extOf(run);
    const GlRun& gl = glOf(run);
    const PixelFormat& f = formatOf(run);
    const GLenum format = glChannels[f.channels];
    const GLenum type = glStorage[f.storage];
    const GLsizei bound = static_cast<GLsizei>(run.destination.size());
    switch (run.c.method) {
    case methodGetTex:
        glBindTexture(GL_TEXTURE_2D, gl.renderTexture);
        glGetTexImage(GL_TEXTURE_2D, 0, format, type, pixels);
        return;
    case methodGetTextureSub:
        ext.glGetTextureSubImage(gl.renderTexture, 0, 0, 0, 0, run.c.width, run.c.height, 1, format,
                                 type, bound, pixels);
        return;
    case methodReadn:
        ext.glReadnPixels(0, 0, run.c.width, run.c.height, format, type, bound, pixels);
        return;
    default:
        glReadPixels(0, 0, run.c.width, run.c.height, format, type, pixels);
    }
}

// Adds the GPU's time of an earlier copy whose query has its result, which frees the query;
// false while it is still pending, never waiting for it.
bool collectCopyTime(GlRun& gl, int query) {
    if (!gl.queryPending[query]) {
        return true;
    }
    const GlEntryPoints& ext = gl.context->ext;
    GLint available = 0;
    ext.glGetQueryObjectiv(gl.queries[query], GL_QUERY_RESULT_AVAILABLE, &available);
    if (available == 0) {
        return false;
    }
    GLuint64 nanoseconds = 0;
    ext.glGetQueryObjectui64v(gl.queries[query], GL_QUERY_RESULT, &nanoseconds);
    gl.gpuCopy += static_cast<double>(nanoseconds) * 1e-9;
    ++gl.gpuCopies;
    gl.queryPending[query] = false;
    return true;
}

// The read into the bound pack buffer, its copy timed by the frame's query where that one is
// free.
void readIntoBuffer(const CaseRun& run, long long frame) {
    const GlEntryPoints& ext = extOf(run);
    GlRun& gl = glOf(run);
    const int query = static_cast<int>(frame % copyQueries);
    const bool timed = gl.queries[0] != 0 && collectCopyTime(gl, query);
    if (timed) {
        ext.glBeginQuery(GL_TIME_ELAPSED, gl.queries[query]);
    }
    readInto(run, nullptr);
    if (timed) {
        ext.glEndQuery(GL_TIME_ELAPSED);
        gl.queryPending[query] = true;
    }
}

std::size_t copyBytes(const CaseRun& run) {
    return run.copyAll ? run.layout.totalBytes : run.layout.imageBytes;
}

// Copies the mapped buffer `slot` out; false when it cannot be mapped.
bool copyOut(CaseRun& run, int slot) {
    const GlEntryPoints& ext = extOf(run);
    GlRun& gl = glOf(run);
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, gl.buffers[slot]);
    double start = clockSeconds(run.clock);
    const void* mapped = ext.glMapBufferRange(
        GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(copyBytes(run)), GL_MAP_READ_BIT);
    const double mapping = clockSeconds(run.clock) - start;
    run.blocked += mapping;
    gl.hostCopy += mapping;
    if (mapped != nullptr) {
        std::memcpy(run.destination.data(), mapped, copyBytes(run));
    }
    const double copied = clockSeconds(run.clock);
    if (mapped != nullptr) {
        ext.glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    run.blocked += clockSeconds(run.clock) - copied;
    gl.hostCopy += clockSeconds(run.clock) - start - mapping;
    return mapped != nullptr;
}

// The read of one frame by each method, after the draw; `start` is when the read began (the
// multisample source's resolve is part of it). Each adds the time it blocks in GL.

// Into client memory: glReadPixels, or glGetTexImage of the texture source.
void readToClient(CaseRun& run, long long frame, double start) {
    readInto(run, run.destination.data());
    run.blocked += clockSeconds(run.clock) - start;
    run.mappedFrame = frame;
}

// Into one pack buffer, mapped and copied out at once.
void readAndMap(CaseRun& run, long long frame, double start) {
    const GlEntryPoints& ext = extOf(run);
    GlRun& gl = glOf(run);
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, gl.buffers[0]);
    readIntoBuffer(run, frame);
    run.blocked += clockSeconds(run.clock) - start;
    copyOut(run, 0);
    run.mappedFrame = frame;
}

// Into one pack buffer, its data got with glGetBufferSubData.
void readAndGetData(CaseRun& run, long long frame, double start) {
    const GlEntryPoints& ext = extOf(run);
    GlRun& gl = glOf(run);
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, gl.buffers[0]);
    readIntoBuffer(run, frame);
    const double got = clockSeconds(run.clock);
    ext.glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(copyBytes(run)),
                           run.destination.data());
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl.hostCopy += clockSeconds(run.clock) - got;
    run.blocked += clockSeconds(run.clock) - start;
    run.mappedFrame = frame;
}

// Waits for a ring's fence: "" once it signalled, or why the read cannot go on. A fence that is
// not signalled in time is a read that never landed: reading on would hand over whatever the
// buffer held.
std::string waitForFence(const GlEntryPoints& ext, GLsync fence) {
    const GLenum result = ext.glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, fenceTimeout);
    if (result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED) {
        return "";
    }
    if (result == GL_TIMEOUT_EXPIRED) {
        return "glClientWaitSync: the read's fence did not signal within " +
               std::to_string(fenceTimeout / 1000000000ull) + " s (GL_TIMEOUT_EXPIRED)";
    }
    return "glClientWaitSync failed (" + hex(result) + ")";
}

// A ring: read frame n into buffer n mod N, then map the frame read N - 1 frames ago.
void readIntoRing(CaseRun& run, long long frame, double start) {
    const GlEntryPoints& ext = extOf(run);
    GlRun& gl = glOf(run);
    const int slot = static_cast<int>(frame % run.ringSize);
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, gl.buffers[slot]);
    readIntoBuffer(run, frame);
    // A mapping that is not coherent sees the copy only after this barrier, before the fence.
    if (isPersistent(run.c.method) && !isCoherent(run.c.method)) {
        ext.glMemoryBarrier(GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT);
    }
    gl.fences[slot] = ext.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    run.blocked += clockSeconds(run.clock) - start;
    const long long earlier = frame - (run.ringSize - 1);
    if (earlier < run.ringStart) {
        return;
    }
    const int old = static_cast<int>(earlier % run.ringSize);
    const double waitStart = clockSeconds(run.clock);
    const std::string unsignalled = waitForFence(ext, gl.fences[old]);
    ext.glDeleteSync(gl.fences[old]);
    gl.fences[old] = nullptr;
    run.blocked += clockSeconds(run.clock) - waitStart;
    if (!unsignalled.empty()) {
        run.failed = unsignalled;
        return;
    }
    if (gl.mapped[old] != nullptr) {
        // Mapped once: the fence is all the CPU waits for; then only the memcpy.
        const double copyStart = clockSeconds(run.clock);
        std::memcpy(run.destination.data(), gl.mapped[old], copyBytes(run));
        gl.hostCopy += clockSeconds(run.clock) - copyStart;
    } else {
        copyOut(run, old);
    }
    run.mappedFrame = earlier;
}

// The frame step of each row of the method table, in its order.
void (*const frameSteps[])(CaseRun&, long long, double) = {
    readToClient, readAndMap,   readIntoRing, readIntoRing, readAndGetData, readToClient,
    readIntoRing, readIntoRing, readIntoRing, readIntoRing, readToClient,   readToClient,
};
static_assert(sizeof frameSteps / sizeof frameSteps[0] == glMethodCount, "a step per GL method");

} // namespace

void drawAndRead(CaseRun& run, long long frame) {
    if (run.c.load == loadDraw) {
        drawFrame(run, frame);
    }
    const double start = clockSeconds(run.clock);
    bindReadSource(run);
    frameSteps[run.c.method](run, frame, start);
}

bool isPersistent(int method) {
    return method == methodPersistentRing2 || method == methodPersistentRing3 || isCoherent(method);
}

bool isCoherent(int method) {
    return method == methodCoherentRing2 || method == methodCoherentRing3;
}

bool timesCopies(const GlEntryPoints& ext) {
    return hasGl(3, 3, "GL_ARB_timer_query") && missingTimerEntryPoints(ext).empty();
}

void fillBuffers(const CaseRun& run) {
    const GlEntryPoints& ext = extOf(run);
    const GlRun& gl = glOf(run);
    const std::vector<unsigned char> fill(run.layout.totalBytes, fillByte);
    const GLsizeiptr size = static_cast<GLsizeiptr>(fill.size());
    for (int i = 0; i < run.ringSize; ++i) {
        ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, gl.buffers[i]);
        if (gl.mapped[i] != nullptr) {
            // Storage made once stays; its bytes are written over.
            ext.glBufferSubData(GL_PIXEL_PACK_BUFFER, 0, size, fill.data());
        } else {
            ext.glBufferData(GL_PIXEL_PACK_BUFFER, size, fill.data(), GL_STREAM_READ);
        }
    }
    ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (gl.mapped[0] != nullptr) {
        // What the mappings show is the fill before the next read.
        ext.glMemoryBarrier(GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT);
        glFinish();
    }
}

std::string makeBuffers(CaseRun& run) {
    const GlEntryPoints& ext = extOf(run);
    GlRun& gl = glOf(run);
    ext.glGenBuffers(run.ringSize, gl.buffers);
    if (isPersistent(run.c.method)) {
        const GLbitfield access = GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT |
                                  (isCoherent(run.c.method) ? GL_MAP_COHERENT_BIT : 0);
        const GLsizeiptr size = static_cast<GLsizeiptr>(run.layout.totalBytes);
        for (int i = 0; i < run.ringSize; ++i) {
            ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, gl.buffers[i]);
            // Dynamic storage: the checked frame's fill is written into it.
            ext.glBufferStorage(GL_PIXEL_PACK_BUFFER, size, nullptr,
                                access | GL_DYNAMIC_STORAGE_BIT);
            gl.mapped[i] = static_cast<const unsigned char*>(
                ext.glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, size, access));
            if (gl.mapped[i] == nullptr) {
                ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
                return "glMapBufferRange refused a persistent mapping of the pack buffer";
            }
        }
        ext.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    fillBuffers(run);
    if (timesCopies(ext)) {
        ext.glGenQueries(copyQueries, gl.queries);
    }
    return "";
}

void deleteBuffers(const CaseRun& run) {
    const GlEntryPoints& ext = extOf(run);
    GlRun& gl = glOf(run);
    // Freed whatever the fences say: a case that failed on one has said so already.
    drainRing(run);
    for (int i = 0; i < run.ringSize; ++i) {
        // A persistent mapping ends with its buffer.
        gl.mapped[i] = nullptr;
    }
    ext.glDeleteBuffers(run.ringSize, gl.buffers);
    if (gl.queries[0] != 0) {
        ext.glDeleteQueries(copyQueries, gl.queries);
    }
}

void takeCopySplit(CaseRun& run, CaseResult* result, long long reads) {
    GlRun& gl = glOf(run);
    if (result != nullptr && run.ringSize > 0 && reads > 0) {
        result->hostCopyPerRead.push_back(gl.hostCopy / static_cast<double>(reads));
        if (gl.gpuCopies > 0) {
            result->gpuCopyPerRead.push_back(gl.gpuCopy / static_cast<double>(gl.gpuCopies));
        }
    }
    gl.gpuCopy = 0.0;
    gl.gpuCopies = 0;
    gl.hostCopy = 0.0;
}

std::string readnBoundProblem(const CaseRun& run) {
    const GlEntryPoints& ext = extOf(run);
    const PixelFormat& f = formatOf(run);
    // Short by one byte of the rectangle's last pixel, however GL counts the last row's padding.
    const std::size_t needed =
        run.layout.rowBytes * static_cast<std::size_t>(run.c.height - 1) +
        static_cast<std::size_t>(run.c.width) * static_cast<std::size_t>(f.bytesPerPixel);
    const GLsizei tooSmall = static_cast<GLsizei>(needed - 1);
    // Read where the frames are read from: a multisampled one would be refused whatever the size.
    bindReadSource(run);
    // Two fills, so that a byte written shows whatever the frame holds.
    GLenum error = GL_NO_ERROR;
    for (const unsigned char fill : {fillByte, static_cast<unsigned char>(~fillByte)}) {
        std::vector<unsigned char> probe(run.layout.totalBytes, fill);
        while (glGetError() != GL_NO_ERROR) {
        }
        ext.glReadnPixels(0, 0, run.c.width, run.c.height, glChannels[f.channels],
                          glStorage[f.storage], tooSmall, probe.data());
        error = glGetError();
        while (glGetError() != GL_NO_ERROR) {
        }
        const auto written = std::find_if(probe.begin(), probe.end(),
                                          [fill](unsigned char byte) { return byte != fill; });
        if (written != probe.end()) {
            return "glReadnPixels wrote into a buffer of " + std::to_string(tooSmall) +
                   " bytes, one short of the frame's, instead of refusing it (byte " +
                   std::to_string(written - probe.begin()) + " written)";
        }
    }
    if (error != GL_INVALID_OPERATION) {
        return "glReadnPixels did not refuse a buffer one byte short of the frame's (" +
               (error == GL_NO_ERROR ? std::string("no error") : hex(error)) +
               ", not GL_INVALID_OPERATION)";
    }
    return "";
}

std::string drainRing(const CaseRun& run) {
    const GlEntryPoints& ext = extOf(run);
    GlRun& gl = glOf(run);
    std::string unsignalled;
    for (GLsync& fence : gl.fences) {
        if (fence != nullptr) {
            const std::string why = waitForFence(ext, fence);
            unsignalled = unsignalled.empty() ? why : unsignalled;
            ext.glDeleteSync(fence);
            fence = nullptr;
        }
    }
    return unsignalled;
}

// As the row's `refill` takes it, which other backends write through.
// cppcheck-suppress constParameter
void refillBuffers(CaseRun& run) {
    if (run.ringSize > 0) {
        const std::string unsignalled = drainRing(run);
        if (!unsignalled.empty() && run.failed.empty()) {
            run.failed = unsignalled;
        }
        fillBuffers(run);
    }
}

void finish(CaseRun&) {
    glFinish();
}
