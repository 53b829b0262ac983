// The rows of the platforms the Windows build lacks (no X server, no EGL compiled in): each says
// why.
#include "sweep/gl/platforms/platform.h"

namespace {

constexpr const char* noEgl = "the Windows build has no EGL: it runs on wgl";

} // namespace

extern constexpr ContextPlatform glxPlatform =
    absentPlatform("glx", true, "the Windows build runs on wgl");
extern constexpr ContextPlatform eglDevicePlatform = absentPlatform("egl-device", false, noEgl);
extern constexpr ContextPlatform eglSurfacelessPlatform =
    absentPlatform("egl-surfaceless", false, noEgl);
