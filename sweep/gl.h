// Where the GL context comes from (GLUT's window, or EGL without a window system) and GL's entry
// points past 1.1 (buffer objects, framebuffer objects, fences), loaded at run time.
#pragma once

#include "sweep/glheaders.h"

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
};

// Where the context comes from: a window of GLUT's (glx, wgl), or EGL with no window system, on
// one of its devices or on Mesa's surfaceless platform.
enum Platform {
    platformGlx,
    platformWgl,
    platformEglDevice,
    platformEglSurfaceless,
    platformCount
};
extern const char* const platformNames[];

// glx where DISPLAY is set (wgl on Windows), egl-device otherwise.
int defaultPlatform();
// Whether the platform's context is a GLUT window's.
bool windowPlatform(int platform);
// "" when this build can run on the platform here, or why not.
std::string platformProblem(int platform);

// EGL's devices as --list-devices prints them, a line each: number, what it is (software, or its
// DRM node) and its extensions, then their count. False, with one line saying why, when EGL cannot
// list them.
bool eglDeviceListing(std::string& text);
// Opens the platform's display (egl-device: device number `device`), makes a GL context current
// on a small pbuffer, and keeps all of it for the process; "" or one line saying why not, with
// EGL's error name.
std::string openEglContext(int platform, int device);
// Says that GLUT's window holds the current context (glx or wgl).
void useWindowContext(int platform);

// Where the current context came from.
struct ContextOrigin {
    int platform = platformGlx;
    int device = -1;        // egl-device: the device's number; -1 elsewhere
    int devices = 0;        // egl-device: how many EGL lists
    std::string deviceName; // "software" or a DRM node; "" where the window system chooses
};
extern ContextOrigin contextOrigin;

// The window's size in pixels (window platforms only).
void windowSize(int& width, int& height);
void swapWindowBuffers();
// An EGL pbuffer of the size given, made the context's draw and read surface; "" or why not.
std::string usePbuffer(int width, int height);
// Back to the surface the context had, the pbuffer destroyed.
void leavePbuffer();
// The address of a GL entry point as the platform gives it (null when it has none).
using GlProc = void (*)();
GlProc glProcAddress(const char* name);

// Null where the implementation does not have the entry point.
extern GlEntryPoints ext;

// Looks every entry point up; needs a current context. Those missing stay null.
void loadGlEntryPoints();

// What a group of cases needs, and the first entry point of it that is missing ("" when none).
std::string missingBufferEntryPoints();
std::string missingFenceEntryPoints();
std::string missingFramebufferEntryPoints();
std::string missingMultisampleEntryPoints();
