// The table of context platforms, and the current context's platform as the rest of the sweep
// asks it, by the number its origin holds.
#include "sweep/gl/platforms/platform.h"

// Each row is defined by its platform's file, or, where this build lacks the platform, by the
// build's file of absent platforms (CMakeLists.txt chooses).
extern const ContextPlatform glxPlatform;
extern const ContextPlatform wglPlatform;
extern const ContextPlatform eglDevicePlatform;
extern const ContextPlatform eglSurfacelessPlatform;

namespace {

constexpr const ContextPlatform* platforms[] = {&glxPlatform, &wglPlatform, &eglDevicePlatform,
                                                &eglSurfacelessPlatform};
static_assert(platforms[platformGlx] == &glxPlatform && platforms[platformWgl] == &wglPlatform &&
                  platforms[platformEglDevice] == &eglDevicePlatform &&
                  platforms[platformEglSurfaceless] == &eglSurfacelessPlatform,
              "the numbers the sweep names are the rows' places in the table");

} // namespace

const int platformCount = static_cast<int>(sizeof platforms / sizeof platforms[0]);

const ContextPlatform& contextPlatform(int platform) {
    return *platforms[platform];
}

const char* platformName(int platform) {
    return platforms[platform]->name;
}

bool windowPlatform(int platform) {
    return platforms[platform]->window;
}

std::string platformProblem(int platform) {
    const ContextPlatform& row = *platforms[platform];
    return row.absent != nullptr ? row.absent : row.problem();
}

int defaultPlatform() {
    for (int p = 0; p < platformCount; ++p) {
        if (platformProblem(p).empty()) {
            return p;
        }
    }
    // None is usable: the first says why.
    return 0;
}

bool listPlatformDevices(int platform, std::string& text) {
    const ContextPlatform& row = *platforms[platform];
    text = platformProblem(platform);
    if (!text.empty()) {
        return false;
    }
    if (row.listDevices == nullptr) {
        text = std::string(row.name) + " has no devices to list";
        return false;
    }
    return row.listDevices(text);
}

std::string openContext(int platform, int device, ContextOrigin& origin) {
    origin = ContextOrigin();
    origin.platform = platform;
    return platforms[platform]->open(device, origin);
}

// A platform has either a window or pbuffers; what it has not is asked of no case, and answers
// as an empty window or a pbuffer refused.
void windowSize(int platform, int& width, int& height) {
    const ContextPlatform& row = *platforms[platform];
    width = 0;
    height = 0;
    if (row.windowSize != nullptr) {
        row.windowSize(width, height);
    }
}

void swapWindowBuffers(int platform) {
    const ContextPlatform& row = *platforms[platform];
    if (row.swap != nullptr) {
        row.swap();
    }
}

std::string usePbuffer(int platform, int width, int height, void*& surface) {
    const ContextPlatform& row = *platforms[platform];
    if (row.usePbuffer == nullptr) {
        return std::string("no pbuffers on ") + row.name;
    }
    return row.usePbuffer(width, height, surface);
}

std::string usePixmap(int platform, int width, int height, void*& surface) {
    const ContextPlatform& row = *platforms[platform];
    if (row.usePixmap == nullptr) {
        return std::string("no pixmaps on ") + row.name;
    }
    return row.usePixmap(width, height, surface);
}

void leavePbuffer(int platform, void*& surface) {
    const ContextPlatform& row = *platforms[platform];
    if (row.leavePbuffer != nullptr) {
        row.leavePbuffer(surface);
    }
}

GlProc glProcAddress(int platform, const char* name) {
    return platforms[platform]->procAddress(name);
}

bool contextIsDirect(int platform) {
    return platforms[platform]->direct();
}
