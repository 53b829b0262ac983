// X's errors kept instead of fatal, and a lost X server ending the sweep with what finished.
#include "sweep/gl/platforms/windowsystem.h"

#include "sweep/core/running/keep.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>

namespace {

// Kept instead of Xlib's own handler, which would end the program.
// File scope, for X's error handler, which takes no user data: the first X error not yet taken.
std::string windowSystemError;

int keepXError(Display* display, XErrorEvent* event) {
    if (windowSystemError.empty()) {
        char name[128] = "";
        XGetErrorText(display, event->error_code, name, sizeof name);
        char text[256];
        std::snprintf(
            text, sizeof text, "the X server refused a request: %s (request %u, minor %u)", name,
            static_cast<unsigned>(event->request_code), static_cast<unsigned>(event->minor_code));
        windowSystemError = text;
    }
    return 0;
}

// Xlib's own handler would end the program from within the driver's teardown.
int lostXServer(Display*) {
    stopBecause("the connection to the X server was lost");
}

} // namespace

void catchWindowSystemErrors() {
    XSetErrorHandler(keepXError);
    XSetIOErrorHandler(lostXServer);
}

// The display is GLX's current one: without a window (EGL) there is none to wait for.
std::string takeWindowSystemError() {
    if (Display* display = glXGetCurrentDisplay()) {
        XSync(display, False);
    }
    std::string error;
    error.swap(windowSystemError);
    return error;
}
