// The rows of the platforms the Linux build lacks: each says why.
#include "sweep/gl/platforms/platform.h"

extern const ContextPlatform wglPlatform = {"wgl",   true,    "only the Windows build runs on wgl",
                                            nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr,
                                            nullptr};
