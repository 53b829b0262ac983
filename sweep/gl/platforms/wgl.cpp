// The wgl platform: GLUT's window on Windows, its context WGL's.
#include "sweep/gl/platforms/platform.h"

#include "sweep/gl/glheaders.h"

#include <GL/freeglut.h>

namespace {

std::string wglProblem() {
    return "";
}

// GLUT made the window and its context current before.
std::string wglOpen(int, ContextOrigin&) {
    return "";
}

void wglWindowSize(int& width, int& height) {
    width = glutGet(GLUT_WINDOW_WIDTH);
    height = glutGet(GLUT_WINDOW_HEIGHT);
}

void wglSwap() {
    glutSwapBuffers();
}

// opengl32 exports GL 1.1 only: the rest comes through wglGetProcAddress, which GLUT asks.
GlProc wglProcAddress(const char* name) {
    return glutGetProcAddress(name);
}

bool wglDirect() {
    return true;
}

// WGL's row, field by field: GLUT's window, no pbuffers.
constexpr ContextPlatform wglRow() {
    ContextPlatform row{};
    row.name = "wgl";
    row.window = true;
    row.problem = wglProblem;
    row.open = wglOpen;
    row.windowSize = wglWindowSize;
    row.swap = wglSwap;
    row.procAddress = wglProcAddress;
    row.direct = wglDirect;
    return row;
}

} // namespace

extern constexpr ContextPlatform wglPlatform = wglRow();
