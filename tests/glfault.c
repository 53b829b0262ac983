/* Preloaded into the program to make GL misbehave as some implementations do.
 * KESTRO_GL_FAULT=reject-bgr: GL_BGR_EXT reads are handed on with a format GL rejects, as on an
 * implementation without the BGRA extension, so GL itself records GL_INVALID_ENUM.
 * KESTRO_GL_FAULT=null-strings: glGetString answers no string.
 * Faults of reads that GL does not notice, each on the reads of one format only, the one
 * KESTRO_GL_FAULT_FORMAT names (a GL enum such as 0x80E0; every format when it is not set):
 * KESTRO_GL_FAULT=nothing: the read writes nothing.
 * KESTRO_GL_FAULT=swap-rb: the first and third byte of each pixel trade places (red and blue);
 * of a 2_10_10_10 read the first and third 10-bit fields, of a half-float read the first and third
 * half floats.
 * KESTRO_GL_FAULT=short-row: the last row of the rectangle is not written.
 * (swap-rb spoils the texture's reads too, glGetTexImage and glGetTextureSubImage into client
 * memory.)
 * KESTRO_GL_FAULT=block: the read never returns, as a hung driver's.
 * KESTRO_GL_FAULT=crash: the read writes through a null pointer (SIGSEGV), as a crashing driver's.
 * KESTRO_GL_FAULT=abort: the read calls abort (SIGABRT), as a driver's failed assertion.
 * KESTRO_GL_FAULT=bus, fpe: the read raises SIGBUS or SIGFPE.
 * These also hit reads into a pixel pack buffer, where the client sees them when it maps the
 * buffer or gets its data (entry points the program looks up through glXGetProcAddress or
 * eglGetProcAddress, which this library answers with its own). And for buffer rings:
 * KESTRO_GL_FAULT=stale-ring: a read into a pack buffer other than the one read into last, and
 * read into before, writes nothing, so the ring hands back an earlier frame.
 * KESTRO_GL_FAULT=early-fence: a pack buffer mapped persistently shows the client, after its
 * fence, the bytes it held before its latest read, as if the fence signalled before the copy
 * landed: a persistent ring hands back the frame read a ring earlier. Buffers mapped each frame
 * are untouched.
 * KESTRO_GL_FAULT=stuck-fence: no fence ever signals: glClientWaitSync answers GL_TIMEOUT_EXPIRED,
 * as it does when its timeout has passed (at once, so that a test need not wait it out).
 * KESTRO_GL_FAULT=readn-overrun: glReadnPixels ignores its bufSize and writes the whole
 * rectangle, as glReadPixels does.
 * KESTRO_GL_FAULT=egl-not-initialized: eglInitialize fails with EGL_NOT_INITIALIZED, as a device
 * node that refuses does. */
#define _GNU_SOURCE
#include <EGL/egl.h>
#include <GL/gl.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif
#define ABGR_EXT 0x8000
#define UNSIGNED_INT_2_10_10_10_REV 0x8368
#define HALF_FLOAT 0x140B

/* Where the crash writes: null, kept from the compiler's sight so that the write stays. */
volatile uintptr_t crashAddress = 0;

static int faultIs(const char* name) {
    const char* fault = getenv("KESTRO_GL_FAULT");
    return fault != NULL && strcmp(fault, name) == 0;
}

static int faultFormat(GLenum format) {
    const char* only = getenv("KESTRO_GL_FAULT_FORMAT");
    return only == NULL || strtoul(only, NULL, 0) == format;
}

/* Bytes a pixel of an 8-bit, 10-bit or half-float colour format takes in client memory, or 0 for
 * any other. */
static int bytesPerPixel(GLenum format, GLenum type) {
    const int four = format == GL_RGBA || format == 0x80E1 /* GL_BGRA_EXT */;
    if (type == UNSIGNED_INT_2_10_10_10_REV) {
        return four ? 4 : 0;
    }
    if (type == HALF_FLOAT) {
        return four ? 8 : 0;
    }
    if (type != GL_UNSIGNED_BYTE) {
        return 0;
    }
    switch (format) {
    case GL_RGB:
    case GL_BGR_EXT:
        return 3;
    case GL_RGBA:
    case 0x80E1: /* GL_BGRA_EXT */
    case ABGR_EXT:
        return 4;
    default:
        return 0;
    }
}

/* The first and third channel of the pixel at `p` trade places, as the type stores them. */
static void swapChannels(unsigned char* p, GLenum type) {
    if (type == UNSIGNED_INT_2_10_10_10_REV) {
        uint32_t value;
        memcpy(&value, p, 4);
        const uint32_t first = value & 0x3FFu;
        const uint32_t third = (value >> 20) & 0x3FFu;
        value = (value & ~(0x3FFu | (0x3FFu << 20))) | third | (first << 20);
        memcpy(p, &value, 4);
        return;
    }
    const int size = type == HALF_FLOAT ? 2 : 1;
    for (int i = 0; i < size; ++i) {
        const unsigned char first = p[i];
        p[i] = p[2 * size + i];
        p[2 * size + i] = first;
    }
}

/* Row length in bytes with the pack alignment GL uses for the client's memory. */
static size_t rowBytes(GLsizei width, int bpp) {
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    const size_t bytes = (size_t)width * (size_t)bpp;
    return (bytes + (size_t)alignment - 1) / (size_t)alignment * (size_t)alignment;
}

/* Pack buffers mapped persistently under early-fence: the client is handed `shown`, which
 * takes the buffer's bytes only when the next read into it starts. */
#define MAP_PERSISTENT_BIT 0x0040
#define SHADOWED_BUFFERS 8

struct Shadow {
    GLuint name;
    const unsigned char* real;
    unsigned char* shown;
    size_t length;
};
static struct Shadow shadows[SHADOWED_BUFFERS];

static void landEarlierRead(GLuint buffer) {
    for (int i = 0; i < SHADOWED_BUFFERS; ++i) {
        if (shadows[i].name == buffer && shadows[i].shown != NULL) {
            memcpy(shadows[i].shown, shadows[i].real, shadows[i].length);
        }
    }
}

typedef void (*ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
static void packRead(ReadPixels next, GLuint buffer, GLint x, GLint y, GLsizei width,
                     GLsizei height, GLenum format, GLenum type, void* offset, int bpp);

/* The faults a read suffers alike into client memory or a pack buffer: 1 when the read is over
 * (or will never be), 0 when it is still to be made. */
static int readFault(ReadPixels next, GLint x, GLint y, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, void* pixels) {
    if (faultIs("nothing")) {
        return 1;
    }
    if (faultIs("block")) {
        for (;;) {
            pause();
        }
    }
    if (faultIs("crash")) {
        *(volatile int*)crashAddress = 0;
    }
    if (faultIs("abort")) {
        abort();
    }
    if (faultIs("bus")) {
        raise(SIGBUS);
    }
    if (faultIs("fpe")) {
        raise(SIGFPE);
    }
    if (faultIs("short-row")) {
        /* GL writes rows from the bottom up: the last one written is the top row. */
        next(x, y, width, height - 1, format, type, pixels);
        return 1;
    }
    return 0;
}

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  void* pixels) {
    static void (*next)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    if (next == NULL) {
        *(void**)&next = dlsym(RTLD_NEXT, "glReadPixels");
    }
    if (format == GL_BGR_EXT && faultIs("reject-bgr")) {
        format = 0x0001; /* no pixel format: Mesa answers GL_INVALID_ENUM, as for a missing one */
    }
    const int bpp = bytesPerPixel(format, type);
    GLint packBuffer = 0;
    glGetIntegerv(0x88ED /* GL_PIXEL_PACK_BUFFER_BINDING */, &packBuffer);
    if (packBuffer != 0 && faultIs("early-fence")) {
        landEarlierRead((GLuint)packBuffer);
    }
    if (packBuffer != 0 && faultFormat(format) && bpp != 0 && height >= 1) {
        packRead(next, (GLuint)packBuffer, x, y, width, height, format, type, pixels, bpp);
        return;
    }
    /* A read into a pack buffer: `pixels` is an offset, not memory of ours. */
    if (!faultFormat(format) || bpp == 0 || height < 1 || packBuffer != 0) {
        next(x, y, width, height, format, type, pixels);
        return;
    }
    if (readFault(next, x, y, width, height, format, type, pixels)) {
        return;
    }
    next(x, y, width, height, format, type, pixels);
    if (faultIs("swap-rb")) {
        const size_t row = rowBytes(width, bpp);
        for (GLsizei r = 0; r < height; ++r) {
            unsigned char* p = (unsigned char*)pixels + (size_t)r * row;
            for (GLsizei i = 0; i < width; ++i, p += bpp) {
                swapChannels(p, type);
            }
        }
    }
}

/* A texture read into client memory, `width` by `height`: its channels traded under swap-rb, as
 * glReadPixels' are. */
static void spoilTextureRead(GLsizei width, GLsizei height, GLenum format, GLenum type,
                             void* pixels) {
    const int bpp = bytesPerPixel(format, type);
    GLint packBuffer = 0;
    glGetIntegerv(0x88ED /* GL_PIXEL_PACK_BUFFER_BINDING */, &packBuffer);
    if (!faultIs("swap-rb") || !faultFormat(format) || bpp == 0 || pixels == NULL ||
        packBuffer != 0) {
        return;
    }
    const size_t row = rowBytes(width, bpp);
    for (GLsizei r = 0; r < height; ++r) {
        unsigned char* p = (unsigned char*)pixels + (size_t)r * row;
        for (GLsizei i = 0; i < width; ++i, p += bpp) {
            swapChannels(p, type);
        }
    }
}

void glGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void* pixels) {
    static void (*next)(GLenum, GLint, GLenum, GLenum, void*);
    if (next == NULL) {
        *(void**)&next = dlsym(RTLD_NEXT, "glGetTexImage");
    }
    next(target, level, format, type, pixels);
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &height);
    spoilTextureRead(width, height, format, type, pixels);
}

const GLubyte* glGetString(GLenum name) {
    static const GLubyte* (*next)(GLenum);
    if (faultIs("null-strings")) {
        return NULL;
    }
    if (next == NULL) {
        *(void**)&next = dlsym(RTLD_NEXT, "glGetString");
    }
    return next(name);
}

/* Reads into pixel pack buffers: what each buffer was last read with, for the faults that show
 * when the client maps the buffer or gets its data. */
#define PACK_BUFFER_BINDING 0x88ED
#define PIXEL_PACK_BUFFER 0x88EB
#define TRACKED_BUFFERS 64

struct PackBuffer {
    GLuint name;
    int pendingSwap; /* red and blue to trade places when the client next sees the data */
    size_t offset, row;
    GLsizei width, height;
    int bpp;
    GLenum type;
};
static struct PackBuffer packBuffers[TRACKED_BUFFERS];
static GLuint lastPackBuffer;

static struct PackBuffer* tracked(GLuint name, int add) {
    for (int i = 0; i < TRACKED_BUFFERS; ++i) {
        if (packBuffers[i].name == name) {
            return &packBuffers[i];
        }
    }
    for (int i = 0; add && i < TRACKED_BUFFERS; ++i) {
        if (packBuffers[i].name == 0) {
            memset(&packBuffers[i], 0, sizeof packBuffers[i]);
            packBuffers[i].name = name;
            return &packBuffers[i];
        }
    }
    return NULL;
}

static void packRead(ReadPixels next, GLuint buffer, GLint x, GLint y, GLsizei width,
                     GLsizei height, GLenum format, GLenum type, void* offset, int bpp) {
    const GLuint previous = lastPackBuffer;
    lastPackBuffer = buffer;
    struct PackBuffer* known = tracked(buffer, 0);
    if (readFault(next, x, y, width, height, format, type, offset)) {
        return;
    }
    if (faultIs("stale-ring") && buffer != previous && known != NULL) {
        return;
    }
    next(x, y, width, height, format, type, offset);
    known = tracked(buffer, 1);
    if (known != NULL && faultIs("swap-rb")) {
        known->pendingSwap = 1;
        known->offset = (size_t)offset;
        known->row = rowBytes(width, bpp);
        known->width = width;
        known->height = height;
        known->bpp = bpp;
        known->type = type;
    }
}

/* The client sees `length` bytes of the bound pack buffer from `start` at `data`. */
static void showPackData(GLenum target, size_t start, size_t length, unsigned char* data) {
    GLint bound = 0;
    if (target != PIXEL_PACK_BUFFER || data == NULL) {
        return;
    }
    glGetIntegerv(PACK_BUFFER_BINDING, &bound);
    struct PackBuffer* known = tracked((GLuint)bound, 0);
    if (known == NULL || !known->pendingSwap) {
        return;
    }
    known->pendingSwap = 0;
    for (GLsizei r = 0; r < known->height; ++r) {
        for (GLsizei i = 0; i < known->width; ++i) {
            const size_t at = known->offset + (size_t)r * known->row + (size_t)i * known->bpp;
            if (at >= start && at + (size_t)known->bpp <= start + length) {
                swapChannels(data + (at - start), known->type);
            }
        }
    }
}

typedef void (*ProcAddress)(void);
static ProcAddress lookUp(const GLubyte* name);

static void* (*nextMapBufferRange)(GLenum, GLintptr, GLsizeiptr, GLbitfield);
static void* faultMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length,
                                 GLbitfield access) {
    void* data = nextMapBufferRange(target, offset, length, access);
    showPackData(target, (size_t)offset, (size_t)length, data);
    if (faultIs("early-fence") && (access & MAP_PERSISTENT_BIT) != 0 && data != NULL &&
        target == PIXEL_PACK_BUFFER) {
        GLint bound = 0;
        glGetIntegerv(PACK_BUFFER_BINDING, &bound);
        for (int i = 0; i < SHADOWED_BUFFERS; ++i) {
            if (shadows[i].name == 0 || shadows[i].name == (GLuint)bound) {
                free(shadows[i].shown);
                shadows[i].name = (GLuint)bound;
                shadows[i].real = data;
                shadows[i].length = (size_t)length;
                shadows[i].shown = malloc((size_t)length);
                if (shadows[i].shown == NULL) {
                    return data;
                }
                memcpy(shadows[i].shown, data, (size_t)length);
                return shadows[i].shown;
            }
        }
    }
    return data;
}

static void (*nextGetBufferSubData)(GLenum, GLintptr, GLsizeiptr, void*);
static void faultGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data) {
    nextGetBufferSubData(target, offset, size, data);
    showPackData(target, (size_t)offset, (size_t)size, data);
}

static void (*nextDeleteBuffers)(GLsizei, const GLuint*);
static void faultDeleteBuffers(GLsizei count, const GLuint* names) {
    for (GLsizei i = 0; i < count; ++i) {
        struct PackBuffer* known = tracked(names[i], 0);
        if (known != NULL) {
            known->name = 0;
        }
        if (names[i] == lastPackBuffer) {
            lastPackBuffer = 0;
        }
        for (int k = 0; k < SHADOWED_BUFFERS; ++k) {
            if (shadows[k].name == names[i]) {
                free(shadows[k].shown);
                memset(&shadows[k], 0, sizeof shadows[k]);
            }
        }
    }
    nextDeleteBuffers(count, names);
}

typedef void (*ReadnPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLsizei, void*);
static ReadnPixels nextReadnPixels;
static void faultReadnPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                             GLenum type, GLsizei bufSize, void* data) {
    GLint packBuffer = 0;
    glGetIntegerv(PACK_BUFFER_BINDING, &packBuffer);
    if (faultIs("readn-overrun") && packBuffer == 0) {
        glReadPixels(x, y, width, height, format, type, data);
        return;
    }
    nextReadnPixels(x, y, width, height, format, type, bufSize, data);
}

typedef void (*GetTextureSubImage)(GLuint, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei,
                                   GLenum, GLenum, GLsizei, void*);
static GetTextureSubImage nextGetTextureSubImage;
static void faultGetTextureSubImage(GLuint texture, GLint level, GLint x, GLint y, GLint z,
                                    GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                                    GLenum type, GLsizei bufSize, void* pixels) {
    nextGetTextureSubImage(texture, level, x, y, z, width, height, depth, format, type, bufSize,
                           pixels);
    spoilTextureRead(width, height, format, type, pixels);
}

#define TIMEOUT_EXPIRED 0x911B
typedef GLenum (*ClientWaitSync)(void*, GLbitfield, uint64_t);
static ClientWaitSync nextClientWaitSync;
static GLenum faultClientWaitSync(void* sync, GLbitfield flags, uint64_t timeout) {
    if (faultIs("stuck-fence")) {
        return TIMEOUT_EXPIRED;
    }
    return nextClientWaitSync(sync, flags, timeout);
}

/* GL's own answer first: a wrapper needs the entry point it wraps. */
static ProcAddress wrapped(const GLubyte* name, ProcAddress real) {
    const char* n = (const char*)name;
    if (real == NULL) {
        return NULL;
    }
    if (strcmp(n, "glMapBufferRange") == 0) {
        nextMapBufferRange = (void* (*)(GLenum, GLintptr, GLsizeiptr, GLbitfield))real;
        return (ProcAddress)faultMapBufferRange;
    }
    if (strcmp(n, "glGetBufferSubData") == 0) {
        nextGetBufferSubData = (void (*)(GLenum, GLintptr, GLsizeiptr, void*))real;
        return (ProcAddress)faultGetBufferSubData;
    }
    if (strcmp(n, "glReadnPixels") == 0 || strcmp(n, "glReadnPixelsARB") == 0 ||
        strcmp(n, "glReadnPixelsKHR") == 0) {
        nextReadnPixels = (ReadnPixels)real;
        return (ProcAddress)faultReadnPixels;
    }
    if (strcmp(n, "glGetTextureSubImage") == 0) {
        nextGetTextureSubImage = (GetTextureSubImage)real;
        return (ProcAddress)faultGetTextureSubImage;
    }
    if (strcmp(n, "glDeleteBuffers") == 0) {
        nextDeleteBuffers = (void (*)(GLsizei, const GLuint*))real;
        return (ProcAddress)faultDeleteBuffers;
    }
    if (strcmp(n, "glClientWaitSync") == 0) {
        nextClientWaitSync = (ClientWaitSync)real;
        return (ProcAddress)faultClientWaitSync;
    }
    return real;
}

static ProcAddress lookUp(const GLubyte* name) {
    static ProcAddress (*next)(const GLubyte*);
    if (next == NULL) {
        *(void**)&next = dlsym(RTLD_NEXT, "glXGetProcAddressARB");
    }
    return next == NULL ? NULL : wrapped(name, next(name));
}

ProcAddress glXGetProcAddressARB(const GLubyte* name) {
    return lookUp(name);
}

ProcAddress glXGetProcAddress(const GLubyte* name) {
    return lookUp(name);
}

__eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name) {
    static __eglMustCastToProperFunctionPointerType (*next)(const char*);
    if (next == NULL) {
        *(void**)&next = dlsym(RTLD_NEXT, "eglGetProcAddress");
    }
    return next == NULL ? NULL : wrapped((const GLubyte*)name, next(name));
}

/* The error eglGetError owes the program for a failure of this library's making, or 0. */
static EGLint eglFault;

EGLBoolean eglInitialize(EGLDisplay display, EGLint* major, EGLint* minor) {
    static EGLBoolean (*next)(EGLDisplay, EGLint*, EGLint*);
    if (faultIs("egl-not-initialized")) {
        eglFault = EGL_NOT_INITIALIZED;
        return EGL_FALSE;
    }
    if (next == NULL) {
        *(void**)&next = dlsym(RTLD_NEXT, "eglInitialize");
    }
    return next(display, major, minor);
}

EGLint eglGetError(void) {
    static EGLint (*next)(void);
    if (eglFault != 0) {
        const EGLint error = eglFault;
        eglFault = 0;
        return error;
    }
    if (next == NULL) {
        *(void**)&next = dlsym(RTLD_NEXT, "eglGetError");
    }
    return next();
}
