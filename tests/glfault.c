/* Preloaded into the program to make GL misbehave as some implementations do.
 * KESTRO_GL_FAULT=reject-bgr: GL_BGR_EXT reads are handed on with a format GL rejects, as on an
 * implementation without the BGRA extension, so GL itself records GL_INVALID_ENUM.
 * KESTRO_GL_FAULT=null-strings: glGetString answers no string.
 * Faults of reads that GL does not notice, each on the reads of one format only, the one
 * KESTRO_GL_FAULT_FORMAT names (a GL enum such as 0x80E0; every format when it is not set):
 * KESTRO_GL_FAULT=nothing: the read writes nothing.
 * KESTRO_GL_FAULT=swap-rb: the first and third byte of each pixel trade places (red and blue).
 * KESTRO_GL_FAULT=short-row: the last row of the rectangle is not written.
 * KESTRO_GL_FAULT=block: the read never returns, as a hung driver's. */
#define _GNU_SOURCE
#include <GL/gl.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif

static int faultIs(const char* name) {
    const char* fault = getenv("KESTRO_GL_FAULT");
    return fault != NULL && strcmp(fault, name) == 0;
}

static int faultFormat(GLenum format) {
    const char* only = getenv("KESTRO_GL_FAULT_FORMAT");
    return only == NULL || strtoul(only, NULL, 0) == format;
}

/* Bytes a pixel of an 8-bit format takes in client memory, or 0 for any other. */
static int bytesPerPixel(GLenum format, GLenum type) {
    if (type != GL_UNSIGNED_BYTE) {
        return 0;
    }
    switch (format) {
    case GL_RGB:
    case GL_BGR_EXT:
        return 3;
    case GL_RGBA:
    case 0x80E1: /* GL_BGRA_EXT */
        return 4;
    default:
        return 0;
    }
}

/* Row length in bytes with the pack alignment GL uses for the client's memory. */
static size_t rowBytes(GLsizei width, int bpp) {
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    const size_t bytes = (size_t)width * (size_t)bpp;
    return (bytes + (size_t)alignment - 1) / (size_t)alignment * (size_t)alignment;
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
    /* A read into a pack buffer: `pixels` is an offset, not memory of ours. */
    if (!faultFormat(format) || bpp == 0 || height < 1 || packBuffer != 0) {
        next(x, y, width, height, format, type, pixels);
        return;
    }
    if (faultIs("nothing")) {
        return;
    }
    if (faultIs("block")) {
        for (;;) {
            pause();
        }
    }
    if (faultIs("short-row")) {
        /* GL writes rows from the bottom up: the last one written is the top row. */
        next(x, y, width, height - 1, format, type, pixels);
        return;
    }
    next(x, y, width, height, format, type, pixels);
    if (faultIs("swap-rb")) {
        const size_t row = rowBytes(width, bpp);
        for (GLsizei r = 0; r < height; ++r) {
            unsigned char* p = (unsigned char*)pixels + (size_t)r * row;
            for (GLsizei i = 0; i < width; ++i, p += bpp) {
                const unsigned char first = p[0];
                p[0] = p[2];
                p[2] = first;
            }
        }
    }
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
