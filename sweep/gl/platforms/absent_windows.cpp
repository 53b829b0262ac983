// The rows of the platforms the Windows build lacks (no X server, no EGL compiled in): each says
// why.
#include "sweep/gl/platforms/platform.h"

namespace {

constexpr const char* noEgl = "the Windows build has no EGL: it runs on wgl";

} // namespace

extern const ContextPlatform glxPlatform = {"glx",   true,    "the Windows build runs on wgl",
                                            nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr,
                                            nullptr};
extern const ContextPlatform eglDevicePlatform = {"egl-device", false,   noEgl,   nullptr, nullptr,
                                                  nullptr,      nullptr, nullptr, nullptr, nullptr,
                                                  nullptr,      nullptr, nullptr};
extern const ContextPlatform eglSurfacelessPlatform = {
    "egl-surfaceless", false,   noEgl,   nullptr, nullptr, nullptr, nullptr,
    nullptr,           nullptr, nullptr, nullptr, nullptr, nullptr};
