/* Preloaded into the program to make GL misbehave as some implementations do.
 * KESTRO_GL_FAULT=reject-bgr: GL_BGR_EXT reads are handed on with a format GL rejects, as on an
 * implementation without the BGRA extension, so GL itself records GL_INVALID_ENUM.
 * KESTRO_GL_FAULT=null-strings: glGetString answers no string. */
#define _GNU_SOURCE
#include <GL/gl.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif

static int faultIs(const char* name) {
    const char* fault = getenv("KESTRO_GL_FAULT");
    return fault != NULL && strcmp(fault, name) == 0;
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
    next(x, y, width, height, format, type, pixels);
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
