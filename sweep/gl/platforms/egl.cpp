// The EGL platforms, without a window system: egl-device (one of EGL's devices) and
// egl-surfaceless (Mesa's surfaceless platform), two rows over one display, context and pbuffers.
#include "sweep/gl/platforms/platform.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// What EGL holds for the process: the display, the context, and the small pbuffer that stays
// current between cases (GL's preferred read pair and the default framebuffer's state need a
// surface). EGL keeps them current, where each case finds them.
struct Egl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface rest = EGL_NO_SURFACE;
};

// The pbuffer of a case reading one, and what was current before it, to go back to.
struct EglPbuffer {
    Egl egl;
    EGLSurface pbuffer = EGL_NO_SURFACE;
};

const int restSide = 16;

const char* eglErrorName(EGLint error) {
    switch (error) {
    case EGL_SUCCESS:
        return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
        return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
        return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
        return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
        return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
        return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
        return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE:
        return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY:
        return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
        return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP:
        return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW:
        return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER:
        return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
        return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST:
        return "EGL_CONTEXT_LOST";
    case EGL_BAD_DEVICE_EXT:
        return "EGL_BAD_DEVICE_EXT";
    default:
        return "an EGL error";
    }
}

// What failed, with EGL's name for why.
std::string eglFailure(const std::string& what) {
    char code[16];
    const EGLint error = eglGetError();
    std::snprintf(code, sizeof code, " (0x%04X)", static_cast<unsigned>(error));
    return what + ": " + eglErrorName(error) + code;
}

bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) {
            return true;
        }
    }
    return false;
}

bool clientHas(const char* extension) {
    return hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), extension);
}

// EGL's extension entry points are looked up; libEGL need not export them.
template <typename Pointer> Pointer eglEntry(const char* name) {
    return reinterpret_cast<Pointer>(eglGetProcAddress(name));
}

// The count is asked first: Mesa lists its software device only when the array has room for
// every device.
bool queryDevices(std::vector<EGLDeviceEXT>& devices, std::string& problem) {
    const auto queryDevicesEXT = eglEntry<PFNEGLQUERYDEVICESEXTPROC>("eglQueryDevicesEXT");
    if (!clientHas("EGL_EXT_device_enumeration") || queryDevicesEXT == nullptr) {
        problem = "EGL cannot list its devices here (no EGL_EXT_device_enumeration)";
        return false;
    }
    EGLint count = 0;
    if (queryDevicesEXT(0, nullptr, &count) == EGL_FALSE) {
        problem = eglFailure("EGL does not list its devices");
        return false;
    }
    devices.assign(static_cast<std::size_t>(count), nullptr);
    if (count > 0 && queryDevicesEXT(count, devices.data(), &count) == EGL_FALSE) {
        problem = eglFailure("EGL does not list its devices");
        return false;
    }
    devices.resize(static_cast<std::size_t>(count));
    return true;
}

const char* deviceExtensions(EGLDeviceEXT device) {
    const auto queryDeviceStringEXT =
        eglEntry<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
    const char* extensions =
        queryDeviceStringEXT != nullptr ? queryDeviceStringEXT(device, EGL_EXTENSIONS) : nullptr;
    return extensions != nullptr ? extensions : "";
}

// "software", or the device's DRM node (its render node when it names no other).
std::string deviceName(EGLDeviceEXT device) {
    const auto queryDeviceStringEXT =
        eglEntry<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
    const char* extensions = deviceExtensions(device);
    if (hasExtension(extensions, "EGL_MESA_device_software")) {
        return "software";
    }
    // A string is asked only of a device that has its extension: otherwise EGL records an error.
    const struct {
        const char* extension;
        EGLint name;
    } nodes[] = {{"EGL_EXT_device_drm", EGL_DRM_DEVICE_FILE_EXT},
                 {"EGL_EXT_device_drm_render_node", EGL_DRM_RENDER_NODE_FILE_EXT}};
    for (const auto& node : nodes) {
        const char* file = hasExtension(extensions, node.extension)
                               ? queryDeviceStringEXT(device, node.name)
                               : nullptr;
        if (file != nullptr) {
            return file;
        }
    }
    return "a device EGL does not name";
}

std::string deviceCount(std::size_t count) {
    if (count == 0) {
        return "there is no EGL device here";
    }
    if (count == 1) {
        return "there is 1 EGL device here, number 0";
    }
    return "there are " + std::to_string(count) + " EGL devices here, numbers 0 to " +
           std::to_string(count - 1);
}

// The device behind a display of the surfaceless platform, when EGL says: Mesa takes a DRM render
// node if there is one, its software rasterizer otherwise.
std::string displayDevice(EGLDisplay display) {
    const auto queryDisplayAttribEXT =
        eglEntry<PFNEGLQUERYDISPLAYATTRIBEXTPROC>("eglQueryDisplayAttribEXT");
    EGLAttrib device = 0;
    if (!clientHas("EGL_EXT_device_query") || queryDisplayAttribEXT == nullptr ||
        queryDisplayAttribEXT(display, EGL_DEVICE_EXT, &device) == EGL_FALSE || device == 0) {
        eglGetError();
        return "not said by EGL";
    }
    // EGL hands the device back as an attribute, an integer that holds the handle.
    return deviceName(reinterpret_cast<EGLDeviceEXT>(device)); // NOLINT(performance-no-int-to-ptr)
}

// The display of a device (onDevice) or of the surfaceless platform, initialized, or why not;
// `origin` says which device it is.
std::string openDisplay(bool onDevice, int device, ContextOrigin& origin, Egl& egl) {
    const auto getPlatformDisplayEXT =
        eglEntry<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
    if (!clientHas("EGL_EXT_platform_base") || getPlatformDisplayEXT == nullptr) {
        return "EGL has no platform displays here (no EGL_EXT_platform_base)";
    }
    std::string what;
    if (onDevice) {
        std::vector<EGLDeviceEXT> devices;
        std::string problem;
        if (!clientHas("EGL_EXT_platform_device")) {
            return "EGL has no device platform here (no EGL_EXT_platform_device)";
        }
        if (!queryDevices(devices, problem)) {
            return problem;
        }
        origin.devices = static_cast<int>(devices.size());
        if (device >= origin.devices) {
            return "--device " + std::to_string(device) + ": " + deviceCount(devices.size()) +
                   " (--list-devices lists them)";
        }
        origin.device = device;
        origin.deviceName = deviceName(devices[device]);
        what = "EGL device " + std::to_string(device) + " (" + origin.deviceName + ")";
        egl.display = getPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[device], nullptr);
    } else {
        if (!clientHas("EGL_MESA_platform_surfaceless")) {
            return "EGL has no surfaceless platform here (no EGL_MESA_platform_surfaceless)";
        }
        what = "EGL's surfaceless platform";
        egl.display =
            getPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (egl.display == EGL_NO_DISPLAY) {
        return eglFailure(what + " gives no display");
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (eglInitialize(egl.display, &major, &minor) == EGL_FALSE) {
        return eglFailure(what + " does not initialize");
    }
    if (!onDevice) {
        origin.deviceName = displayDevice(egl.display);
    }
    return "";
}

// Each device: its number, what it is (software, or its DRM node) and its extensions.
bool eglListDevices(std::string& text) {
    std::vector<EGLDeviceEXT> devices;
    if (!queryDevices(devices, text)) {
        return false;
    }
    text.clear();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        text += std::to_string(i) + ": " + deviceName(devices[i]) +
                "; extensions: " + deviceExtensions(devices[i]) + "\n";
    }
    text +=
        std::to_string(devices.size()) + " EGL device" + (devices.size() == 1 ? "" : "s") + "\n";
    return true;
}

// Makes a GL context current on a small pbuffer, and keeps all of it for the process.
std::string openEgl(bool onDevice, int device, ContextOrigin& origin) {
    Egl egl;
    std::string problem = openDisplay(onDevice, device, origin, egl);
    if (!problem.empty()) {
        return problem;
    }
    // Without it EGL's context would be OpenGL ES, which has none of the sweep's drawing.
    if (eglBindAPI(EGL_OPENGL_API) == EGL_FALSE) {
        return eglFailure("EGL has no desktop OpenGL here");
    }
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 24,
                                 EGL_NONE};
    EGLint configs = 0;
    if (eglChooseConfig(egl.display, attributes, &egl.config, 1, &configs) == EGL_FALSE) {
        return eglFailure("eglChooseConfig failed");
    }
    if (configs < 1) {
        return "EGL has no configuration for OpenGL with 8-bit RGBA, 24-bit depth and pbuffers";
    }
    egl.context = eglCreateContext(egl.display, egl.config, EGL_NO_CONTEXT, nullptr);
    if (egl.context == EGL_NO_CONTEXT) {
        return eglFailure("EGL makes no OpenGL context");
    }
    const EGLint size[] = {EGL_WIDTH, restSide, EGL_HEIGHT, restSide, EGL_NONE};
    egl.rest = eglCreatePbufferSurface(egl.display, egl.config, size);
    if (egl.rest == EGL_NO_SURFACE) {
        return eglFailure("EGL makes no pbuffer");
    }
    if (eglMakeCurrent(egl.display, egl.rest, egl.rest, egl.context) == EGL_FALSE) {
        return eglFailure("EGL does not make its context current");
    }
    return "";
}

// The display, context and surface current, and the configuration the context was made with;
// "" or why EGL does not say.
std::string currentEgl(Egl& egl) {
    egl.display = eglGetCurrentDisplay();
    egl.context = eglGetCurrentContext();
    egl.rest = eglGetCurrentSurface(EGL_DRAW);
    if (egl.display == EGL_NO_DISPLAY || egl.context == EGL_NO_CONTEXT) {
        return "no current EGL context";
    }
    EGLint id = 0;
    EGLint configs = 0;
    if (eglQueryContext(egl.display, egl.context, EGL_CONFIG_ID, &id) == EGL_FALSE) {
        return eglFailure("EGL does not say the context's configuration");
    }
    const EGLint own[] = {EGL_CONFIG_ID, id, EGL_NONE};
    if (eglChooseConfig(egl.display, own, &egl.config, 1, &configs) == EGL_FALSE || configs < 1) {
        return eglFailure("EGL does not find the context's configuration");
    }
    return "";
}

// Back to the surface current before, and the case's pbuffer destroyed.
void leaveAndDestroy(EglPbuffer* made) {
    eglMakeCurrent(made->egl.display, made->egl.rest, made->egl.rest, made->egl.context);
    eglDestroySurface(made->egl.display, made->pbuffer);
    delete made;
}

void eglLeavePbuffer(void*& surface) {
    if (surface != nullptr) {
        leaveAndDestroy(static_cast<EglPbuffer*>(surface));
        surface = nullptr;
    }
}

std::string eglUsePbuffer(int width, int height, void*& surface) {
    Egl egl;
    std::string problem = currentEgl(egl);
    if (!problem.empty()) {
        return problem;
    }
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    const EGLSurface pbuffer = eglCreatePbufferSurface(egl.display, egl.config, size);
    if (pbuffer == EGL_NO_SURFACE) {
        return eglFailure("eglCreatePbufferSurface failed");
    }
    auto* made = new EglPbuffer{egl, pbuffer};
    if (eglMakeCurrent(egl.display, pbuffer, pbuffer, egl.context) == EGL_FALSE) {
        problem = eglFailure("eglMakeCurrent on the pbuffer failed");
        leaveAndDestroy(made);
        return problem;
    }
    surface = made;
    return "";
}

std::string eglProblem() {
    return "";
}

std::string eglOpenDevice(int device, ContextOrigin& origin) {
    return openEgl(true, device, origin);
}

std::string eglOpenSurfaceless(int, ContextOrigin& origin) {
    return openEgl(false, -1, origin);
}

GlProc eglProcAddress(const char* name) {
    return eglGetProcAddress(name);
}

// No X server stands between EGL's context and the driver.
bool eglDirect() {
    return true;
}

// A row of EGL's, field by field: what the two share, then each one's name, opening and devices.
constexpr ContextPlatform eglRow(const char* name, std::string (*open)(int, ContextOrigin&),
                                 bool (*listDevices)(std::string&)) {
    ContextPlatform row{};
    row.name = name;
    row.window = false;
    row.problem = eglProblem;
    row.open = open;
    row.usePbuffer = eglUsePbuffer;
    row.leavePbuffer = eglLeavePbuffer;
    row.procAddress = eglProcAddress;
    row.direct = eglDirect;
    row.listDevices = listDevices;
    return row;
}

} // namespace

extern constexpr ContextPlatform eglDevicePlatform =
    eglRow("egl-device", eglOpenDevice, eglListDevices);
extern constexpr ContextPlatform eglSurfacelessPlatform =
    eglRow("egl-surfaceless", eglOpenSurfaceless, nullptr);
