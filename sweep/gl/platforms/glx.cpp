// The glx platform: GLUT's window on an X server, its context GLX's, direct or through the
// server, and GLX's pbuffers and pixmaps the context draws to in the window's place.
#include "sweep/gl/platforms/platform.h"

#include "sweep/gl/platforms/windowsystem.h"

#include <GL/freeglut.h>
#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>

namespace {

// What a case reading a GLX drawable holds: the window's drawable to go back to, the context, and
// the pbuffer or the pixmap with its X pixmap.
struct GlxDrawable {
    Display* display = nullptr;
    GLXContext context = nullptr;
    GLXDrawable window = 0;
    GLXPbuffer pbuffer = 0;
    Pixmap pixmap = 0;
    GLXPixmap glxPixmap = 0;
};

int configAttribute(Display* display, GLXFBConfig config, int attribute) {
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

// A configuration the context can draw to a drawable of `drawableBit` with: its own where it
// has the bit, else the first with the bit and the same bits of colour, alpha and depth (Mesa's
// double-buffered configurations draw to no pixmap); null and why where there is none.
GLXFBConfig configFor(const GlxDrawable& drawable, int drawableBit, const char* what,
                      std::string& problem) {
    Display* display = drawable.display;
    int id = 0;
    int screen = 0;
    if (glXQueryContext(display, drawable.context, GLX_FBCONFIG_ID, &id) != Success ||
        glXQueryContext(display, drawable.context, GLX_SCREEN, &screen) != Success) {
        problem = "GLX does not say the context's configuration";
        return nullptr;
    }
    int count = 0;
    const int own[] = {GLX_FBCONFIG_ID, id, None};
    GLXFBConfig* found = glXChooseFBConfig(display, screen, own, &count);
    if (found == nullptr || count < 1) {
        problem = "GLX does not find the context's configuration";
        return nullptr;
    }
    GLXFBConfig config = found[0];
    XFree(found);
    if ((configAttribute(display, config, GLX_DRAWABLE_TYPE) & drawableBit) != 0) {
        return config;
    }
    const int alike[] = {GLX_DRAWABLE_TYPE,
                         drawableBit,
                         GLX_RENDER_TYPE,
                         GLX_RGBA_BIT,
                         GLX_RED_SIZE,
                         configAttribute(display, config, GLX_RED_SIZE),
                         GLX_GREEN_SIZE,
                         configAttribute(display, config, GLX_GREEN_SIZE),
                         GLX_BLUE_SIZE,
                         configAttribute(display, config, GLX_BLUE_SIZE),
                         GLX_ALPHA_SIZE,
                         configAttribute(display, config, GLX_ALPHA_SIZE),
                         GLX_DEPTH_SIZE,
                         configAttribute(display, config, GLX_DEPTH_SIZE),
                         None};
    found = glXChooseFBConfig(display, screen, alike, &count);
    if (found == nullptr || count < 1) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "no GLX configuration like the context's (0x%x) draws to %s", id, what);
        problem = text;
        return nullptr;
    }
    config = found[0];
    XFree(found);
    return config;
}

// Back to the window, and the drawable freed.
void leaveDrawable(GlxDrawable* drawable) {
    glXMakeContextCurrent(drawable->display, drawable->window, drawable->window, drawable->context);
    if (drawable->pbuffer != 0) {
        glXDestroyPbuffer(drawable->display, drawable->pbuffer);
    }
    if (drawable->glxPixmap != 0) {
        glXDestroyPixmap(drawable->display, drawable->glxPixmap);
    }
    if (drawable->pixmap != 0) {
        XFreePixmap(drawable->display, drawable->pixmap);
    }
    delete drawable;
}

void glxLeaveDrawable(void*& surface) {
    if (surface != nullptr) {
        leaveDrawable(static_cast<GlxDrawable*>(surface));
        surface = nullptr;
    }
}

// The drawable made (or not: `made` is 0), then the context made current on it and `surface` the
// case's; "" or why not, with what the X server refused, and the window current again.
std::string useDrawable(GlxDrawable* drawable, GLXDrawable made, const char* what, void*& surface) {
    std::string problem = takeWindowSystemError();
    if (problem.empty() && made == 0) {
        problem = std::string("GLX made no ") + what;
    }
    if (problem.empty() &&
        glXMakeContextCurrent(drawable->display, made, made, drawable->context) != True) {
        problem = std::string("GLX does not make the context current on the ") + what;
    }
    const std::string refused = takeWindowSystemError();
    if (problem.empty() && !refused.empty()) {
        problem = refused;
    }
    if (!problem.empty()) {
        leaveDrawable(drawable);
        takeWindowSystemError();
        return problem;
    }
    surface = drawable;
    return "";
}

// The window's drawable and the context to go back to; false without a current context.
bool keepWindow(GlxDrawable& drawable) {
    drawable.display = glXGetCurrentDisplay();
    drawable.context = glXGetCurrentContext();
    drawable.window = glXGetCurrentDrawable();
    return drawable.display != nullptr && drawable.context != nullptr;
}

std::string glxUsePbuffer(int width, int height, void*& surface) {
    GlxDrawable kept;
    if (!keepWindow(kept)) {
        return "no current GLX context";
    }
    std::string problem;
    GLXFBConfig config = configFor(kept, GLX_PBUFFER_BIT, "pbuffers", problem);
    if (config == nullptr) {
        return problem;
    }
    auto* drawable = new GlxDrawable(kept);
    const int size[] = {
        GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, GLX_PRESERVED_CONTENTS, True, None};
    drawable->pbuffer = glXCreatePbuffer(drawable->display, config, size);
    return useDrawable(drawable, drawable->pbuffer, "pbuffer", surface);
}

std::string glxUsePixmap(int width, int height, void*& surface) {
    GlxDrawable kept;
    if (!keepWindow(kept)) {
        return "no current GLX context";
    }
    std::string problem;
    GLXFBConfig config = configFor(kept, GLX_PIXMAP_BIT, "pixmaps", problem);
    if (config == nullptr) {
        return problem;
    }
    XVisualInfo* visual = glXGetVisualFromFBConfig(kept.display, config);
    if (visual == nullptr) {
        return "the GLX configuration for pixmaps has no X visual";
    }
    auto* drawable = new GlxDrawable(kept);
    drawable->pixmap =
        XCreatePixmap(drawable->display, RootWindow(drawable->display, visual->screen),
                      static_cast<unsigned>(width), static_cast<unsigned>(height),
                      static_cast<unsigned>(visual->depth));
    XFree(visual);
    drawable->glxPixmap = glXCreatePixmap(drawable->display, config, drawable->pixmap, nullptr);
    return useDrawable(drawable, drawable->glxPixmap, "pixmap", surface);
}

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

// GLX's row, field by field.
constexpr ContextPlatform glxRow() {
    ContextPlatform row{};
    row.name = "glx";
    row.window = true;
    row.problem = glxProblem;
    row.open = glxOpen;
    row.windowSize = glxWindowSize;
    row.swap = glxSwap;
    row.usePbuffer = glxUsePbuffer;
    row.leavePbuffer = glxLeaveDrawable;
    row.procAddress = glxProcAddress;
    row.direct = glxDirect;
    row.usePixmap = glxUsePixmap;
    return row;
}

} // namespace

extern constexpr ContextPlatform glxPlatform = glxRow();
