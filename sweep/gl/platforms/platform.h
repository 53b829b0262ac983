// The context platforms (glx, wgl, egl-device, egl-surfaceless), a row each: the one way the sweep
// reaches a window system's or EGL's context.
#pragma once

#include <string>

// The address of a GL entry point as a platform gives it.
using GlProc = void (*)();

// The numbers of the rows the sweep names; the table holds them in this order, which is also the
// order of preference when no platform is asked for.
enum PlatformNumber { platformGlx, platformWgl, platformEglDevice, platformEglSurfaceless };

// Where a context came from.
struct ContextOrigin {
    int platform = platformGlx; // the platform's number in the table
    int device = -1;            // egl-device: the device's number; -1 elsewhere
    int devices = 0;            // egl-device: how many EGL lists
    std::string deviceName;     // "software" or a DRM node; "" where the window system chooses
};

// What the sweep asks of a platform. A platform this build lacks has only its name, `window` and
// `absent`; every other member of such a row is null.
struct ContextPlatform {
    const char* name;
    // GLUT's window holds the context; without one the cases read pbuffers.
    bool window;
    // Why this build has no such platform, or null when it has.
    const char* absent;
    // "" when the platform can be used here, or why not.
    std::string (*problem)();
    // Makes the context current, or finds it current (GLUT made the window's), and fills in
    // `origin`; `device` is egl-device's number. "" or one line saying why not.
    std::string (*open)(int device, ContextOrigin& origin);
    // The window's size in pixels, and its swap (null without a window).
    void (*windowSize)(int& width, int& height);
    void (*swap)();
    // A pbuffer of the size given, made the context's draw and read surface, and back to the
    // surface the context had (null with a window). `surface` is the platform's record of what it
    // made, which the case keeps: set once it is current, null again once it is left.
    std::string (*usePbuffer)(int width, int height, void*& surface);
    void (*leavePbuffer)(void*& surface);
    // Null when the platform has no entry point of that name.
    GlProc (*procAddress)(const char* name);
    // Whether the context draws directly (false: every call goes through the X server).
    bool (*direct)();
    // The devices as --list-devices prints them, a line each, then their count; false, with one
    // line saying why, when they cannot be listed. Null where the platform has no devices.
    bool (*listDevices)(std::string& text);
    // A pixmap of the size given, drawn to by the context, made its draw and read surface (null
    // where the platform has none); leavePbuffer goes back from it.
    std::string (*usePixmap)(int width, int height, void*& surface);
};

// The row of a platform this build lacks, field by field: its name, whether GLUT's window would
// hold its context, and why it is absent; every function null.
constexpr ContextPlatform absentPlatform(const char* name, bool window, const char* absent) {
    ContextPlatform row{};
    row.name = name;
    row.window = window;
    row.absent = absent;
    return row;
}

extern const int platformCount;

const ContextPlatform& contextPlatform(int platform);
const char* platformName(int platform);
bool windowPlatform(int platform);
// "" when this build can run on the platform here, or why not.
std::string platformProblem(int platform);
// The first platform this build can run on here (glx where DISPLAY is set, wgl on Windows,
// egl-device otherwise).
int defaultPlatform();
// The platform's devices (see ContextPlatform::listDevices), or false and why not.
bool listPlatformDevices(int platform, std::string& text);
// Makes the platform's context current and keeps it for the process (see ContextPlatform::open),
// where it came from in `origin`, whose platform the calls below are then given.
std::string openContext(int platform, int device, ContextOrigin& origin);

// The platform of the current context (its origin's), as the cases use it.
void windowSize(int platform, int& width, int& height);
void swapWindowBuffers(int platform);
std::string usePbuffer(int platform, int width, int height, void*& surface);
std::string usePixmap(int platform, int width, int height, void*& surface);
// Back from the pbuffer or pixmap to the surface the context had.
void leavePbuffer(int platform, void*& surface);
GlProc glProcAddress(int platform, const char* name);
bool contextIsDirect(int platform);
