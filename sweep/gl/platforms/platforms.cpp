// The table of context platforms, and the current context's platform as the rest of the sweep
// asks it.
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

// The platform of GL's current context, the process's own: GL's entry points are asked of it by
// code that holds no context of ours.
int currentPlatform = platformGlx;

const ContextPlatform& current() {
    return *platforms[currentPlatform];
}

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
    currentPlatform = platform;
    return platforms[platform]->open(device, origin);
}

// A platform has either a window or pbuffers; what it has not is asked of no case, and answers
// as an empty window or a pbuffer refused.
void windowSize(int& width, int& height) {
    width = 0;
    height = 0;
    if (current().windowSize != nullptr) {
        current().windowSize(width, height);
    }
}

void swapWindowBuffers() {
    if (current().swap != nullptr) {
        current().swap();
    }
}

std::string usePbuffer(int width, int height, void*& surface) {
    if (current().usePbuffer == nullptr) {
        return std::string("no pbuffers on ") + current().name;
    }
    return current().usePbuffer(width, height, surface);
}

std::string usePixmap(int width, int height, void*& surface) {
    if (current().usePixmap == nullptr) {
        return std::string("no pixmaps on ") + current().name;
    }
    return current().usePixmap(width, height, surface);
}

void leavePbuffer(void*& surface) {
    if (current().leavePbuffer != nullptr) {
        current().leavePbuffer(surface);
    }
}

GlProc glProcAddress(const char* name) {
    return current().procAddress(name);
}

bool contextIsDirect() {
    return current().direct();
}
