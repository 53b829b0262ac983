// What differs between systems for the sweep: the terminal, the window system's name, whether
// the context is direct, and X errors kept instead of ending the program.
#include "sweep/output.h"

#ifdef _WIN32
#include <io.h>

#include <cstdio>

bool errorsAreTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

const char* windowSystemName() {
    return "wgl";
}

bool contextIsDirect() {
    return true;
}

void catchWindowSystemErrors() {}

std::string takeWindowSystemError() {
    return "";
}
#else
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

bool errorsAreTerminal() {
    return isatty(2) != 0;
}

const char* windowSystemName() {
    return "glx";
}

bool contextIsDirect() {
    Display* display = glXGetCurrentDisplay();
    GLXContext context = glXGetCurrentContext();
    return display == nullptr || context == nullptr || glXIsDirect(display, context) == True;
}

// The first X error since it was last taken; Xlib's own handler would end the program.
static std::string windowSystemError;

static int keepXError(Display* display, XErrorEvent* event) {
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

void catchWindowSystemErrors() {
    XSetErrorHandler(keepXError);
}

std::string takeWindowSystemError() {
    if (Display* display = glXGetCurrentDisplay()) {
        XSync(display, False);
    }
    std::string error;
    error.swap(windowSystemError);
    return error;
}
#endif
