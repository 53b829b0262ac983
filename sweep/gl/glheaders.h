// GL's headers as every sweep file includes them: Windows' conventions first, then glext.h's types.
#pragma once

#ifdef _WIN32
#include <windows.h> // the GL header needs its calling conventions
#endif
#include <GL/gl.h>
#include <GL/glext.h>
