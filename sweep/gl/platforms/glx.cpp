// The glx platform: GLUT's window on an X server, its context GLX's, direct or through the server.
#include "sweep/gl/platforms/platform.h"

#include <GL/freeglut.h>
#include <GL/glx.h>

#include <cstdlib>

namespace {

std::string glxProblem() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return "no DISPLAY: no X server to open a window on (egl-device and egl-surfaceless "
               "need none)";
    }
    return "";
}

// GLUT made the window and its context current before.
std::string glxOpen(int, ContextOrigin&) {
    return "";
}

void glxWindowSize(int& width, int& height) {
    width = glutGet(GLUT_WINDOW_WIDTH);
    height = glutGet(GLUT_WINDOW_HEIGHT);
}

void glxSwap() {
    glutSwapBuffers();
}

GlProc glxProcAddress(const char* name) {
    return glutGetProcAddress(name);
}

bool glxDirect() {
    Display* display = glXGetCurrentDisplay();
    GLXContext context = glXGetCurrentContext();
    return display == nullptr || context == nullptr || glXIsDirect(display, context) == True;
}

} // namespace

extern const ContextPlatform glxPlatform = {"glx",   true,           nullptr,   glxProblem,
                                            glxOpen, glxWindowSize,  glxSwap,   nullptr,
                                            nullptr, glxProcAddress, glxDirect, nullptr};
