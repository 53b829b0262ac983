// GL's entry points past 1.1 (buffer objects, framebuffer objects, fences), loaded at run time
// from the current context's platform for that context.
#pragma once

#include "sweep/gl/glheaders.h"

#include <string>

struct GlEntryPoints {
    PFNGLGENBUFFERSPROC glGenBuffers;
    PFNGLDELETEBUFFERSPROC glDeleteBuffers;
    PFNGLBINDBUFFERPROC glBindBuffer;
    PFNGLBUFFERDATAPROC glBufferData;
    PFNGLMAPBUFFERRANGEPROC glMapBufferRange;
    PFNGLUNMAPBUFFERPROC glUnmapBuffer;
    PFNGLGETBUFFERSUBDATAPROC glGetBufferSubData;
    PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC glFramebufferTexture2D;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatus;
    PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStorage;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC glRenderbufferStorageMultisample;
    PFNGLBLITFRAMEBUFFERPROC glBlitFramebuffer;
    PFNGLFENCESYNCPROC glFenceSync;
    PFNGLCLIENTWAITSYNCPROC glClientWaitSync;
    PFNGLDELETESYNCPROC glDeleteSync;
    // Persistent mapping (GL 4.4, GL_ARB_buffer_storage).
    PFNGLBUFFERSTORAGEPROC glBufferStorage;
    PFNGLBUFFERSUBDATAPROC glBufferSubData;
    PFNGLMEMORYBARRIERPROC glMemoryBarrier;
    // The GPU's time of a copy (GL 3.3, GL_ARB_timer_query).
    PFNGLGENQUERIESPROC glGenQueries;
    PFNGLDELETEQUERIESPROC glDeleteQueries;
    PFNGLBEGINQUERYPROC glBeginQuery;
    PFNGLENDQUERYPROC glEndQuery;
    PFNGLGETQUERYOBJECTIVPROC glGetQueryObjectiv;
    PFNGLGETQUERYOBJECTUI64VPROC glGetQueryObjectui64v;
    // Reads without a bound framebuffer: a texture's rectangle (GL 4.5,
    // GL_ARB_get_texture_sub_image), and a read bounded by its buffer's size (GL 4.5's, or
    // ARB_robustness' or KHR_robustness' under their own names).
    PFNGLGETTEXTURESUBIMAGEPROC glGetTextureSubImage;
    PFNGLREADNPIXELSPROC glReadnPixels;
};

// Looks every entry point of the current context, which came from `platform`, up into `ext`: each
// null where the implementation does not have it.
void loadGlEntryPoints(int platform, GlEntryPoints& ext);

// What a group of cases needs, and the first entry point of it that is missing ("" when none).
std::string missingBufferEntryPoints(const GlEntryPoints& ext);
std::string missingFenceEntryPoints(const GlEntryPoints& ext);
std::string missingFramebufferEntryPoints(const GlEntryPoints& ext);
std::string missingMultisampleEntryPoints(const GlEntryPoints& ext);
std::string missingPersistentEntryPoints(const GlEntryPoints& ext);
std::string missingTimerEntryPoints(const GlEntryPoints& ext);

// Whether the current context names `extension`; whether it is at least GL major.minor or names
// `extension`.
bool hasGlExtension(const char* extension);
bool hasGl(int major, int minor, const char* extension);
