// The rows of the platforms the Linux build lacks: each says why.
#include "sweep/gl/platforms/platform.h"

extern constexpr ContextPlatform wglPlatform =
    absentPlatform("wgl", true, "only the Windows build runs on wgl");
