// The loader of GL's entry points past 1.1: one for every platform, since Windows' opengl32
// exports only 1.1; the current context's platform is asked (platform.h).
#include "sweep/gl/functions.h"

#include "sweep/gl/platforms/platform.h"

#include <cstdio>
#include <cstring>

// GL 1.1 functions and unknown names may answer a non-null pointer on some platforms; only what
// GL's version or extensions promise is used, and the version check is left to each case's own
// GL error check.
template <typename Pointer> static void lookUp(int platform, Pointer& pointer, const char* name) {
    // Each call writes its member whether the lookup found the name or not, so a context's table
    // never keeps a pointer from an earlier lookup; the untyped address is cast to the member's
    // own function type.
    pointer = reinterpret_cast<Pointer>(glProcAddress(platform, name));
}

// Every lookup, and hasGl's version and extension strings below, come from whatever context is
// current, so the context this table belongs to must be made current before the call.
void loadGlEntryPoints(int platform, GlEntryPoints& ext) {
    // Each name must be the exact exported name, since the platform finds it by string; the member
    // it fills decides the type the address is cast to.
    lookUp(platform, ext.glGenBuffers, "glGenBuffers");
    lookUp(platform, ext.glDeleteBuffers, "glDeleteBuffers");
    lookUp(platform, ext.glBindBuffer, "glBindBuffer");
    lookUp(platform, ext.glBufferData, "glBufferData");
    lookUp(platform, ext.glMapBufferRange, "glMapBufferRange");
    lookUp(platform, ext.glUnmapBuffer, "glUnmapBuffer");
    lookUp(platform, ext.glGetBufferSubData, "glGetBufferSubData");
    lookUp(platform, ext.glGenFramebuffers, "glGenFramebuffers");
    lookUp(platform, ext.glDeleteFramebuffers, "glDeleteFramebuffers");
    lookUp(platform, ext.glBindFramebuffer, "glBindFramebuffer");
    lookUp(platform, ext.glFramebufferRenderbuffer, "glFramebufferRenderbuffer");
    lookUp(platform, ext.glFramebufferTexture2D, "glFramebufferTexture2D");
    lookUp(platform, ext.glCheckFramebufferStatus, "glCheckFramebufferStatus");
    lookUp(platform, ext.glGenRenderbuffers, "glGenRenderbuffers");
    lookUp(platform, ext.glDeleteRenderbuffers, "glDeleteRenderbuffers");
    lookUp(platform, ext.glBindRenderbuffer, "glBindRenderbuffer");
    lookUp(platform, ext.glRenderbufferStorage, "glRenderbufferStorage");
    lookUp(platform, ext.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisample");
    lookUp(platform, ext.glBlitFramebuffer, "glBlitFramebuffer");
    lookUp(platform, ext.glFenceSync, "glFenceSync");
    lookUp(platform, ext.glClientWaitSync, "glClientWaitSync");
    lookUp(platform, ext.glDeleteSync, "glDeleteSync");
    lookUp(platform, ext.glBufferStorage, "glBufferStorage");
    lookUp(platform, ext.glBufferSubData, "glBufferSubData");
    lookUp(platform, ext.glMemoryBarrier, "glMemoryBarrier");
    lookUp(platform, ext.glGenQueries, "glGenQueries");
    lookUp(platform, ext.glDeleteQueries, "glDeleteQueries");
    lookUp(platform, ext.glBeginQuery, "glBeginQuery");
    lookUp(platform, ext.glEndQuery, "glEndQuery");
    lookUp(platform, ext.glGetQueryObjectiv, "glGetQueryObjectiv");
    lookUp(platform, ext.glGetQueryObjectui64v, "glGetQueryObjectui64v");
    lookUp(platform, ext.glGetTextureSubImage, "glGetTextureSubImage");
    // GL 4.5's name (KHR_robustness' too on desktop GL), or ARB_robustness' own.
    ext.glReadnPixels = nullptr;
    // The unsuffixed name is tried first, for a 4.5 context or one naming KHR_robustness, so when
    // ARB_robustness is also present the core entry point wins.
    if (hasGl(4, 5, "GL_KHR_robustness")) {
        lookUp(platform, ext.glReadnPixels, "glReadnPixels");
    } else if (hasGlExtension("GL_ARB_robustness")) {
        lookUp(platform, ext.glReadnPixels, "glReadnPixelsARB");
    }
}

// A hit counts only as a whole name: it must start the list or follow a space, and end at a space
// or the list's end. Asking for GL_ARB_robustness in "GL_ARB_robustness_isolation
// GL_ARB_robustness" first hits the longer name, whose next character is '_', so the search goes
// on and matches the second.
bool hasGlExtension(const char* extension) {
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // With no list to search, the extension counts as not named.
    if (extensions == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(extension);
    // Each further search starts just past the previous hit, so the same partial match is not
    // found twice.
    for (const char* at = std::strstr(extensions, extension); at != nullptr;
         at = std::strstr(at + length, extension)) {
        if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) {
            return true;
        }
    }
    return false;
}

// Version first, then the extension: a string starting "4.6" against 4.5 passes since 4 equals 4
// and 6 is at least 5; "3.3" fails both tests and falls through to the extension list.
bool hasGl(int major, int minor, const char* extension) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Both stay 0 when sscanf reads fewer than two numbers, but the test below also requires
    // sscanf to return 2, so a string not starting with "major.minor", or a null one, falls
    // through to the extension check.
    int haveMajor = 0;
    int haveMinor = 0;
    // "4.5 (Compatibility Profile) Mesa 22.3.6": the numbers come first.
    if (version != nullptr && std::sscanf(version, "%d.%d", &haveMajor, &haveMinor) == 2 &&
        (haveMajor > major || (haveMajor == major && haveMinor >= minor))) {
        return true;
    }
    return hasGlExtension(extension);
}

namespace {

// A looked-up pointer as an untyped address, with the name reported when it is null.
struct Entry {
    const void* pointer;
    const char* name;
};

// Entries are checked in their listed order and only the first null one is named, so one message
// reports one missing function even when several are; "" means every entry is present.
template <std::size_t n> std::string firstMissing(const Entry (&entries)[n]) {
    for (const Entry& entry : entries) {
        if (entry.pointer == nullptr) {
            return std::string(entry.name) + " is not available";
        }
    }
    return "";
}

// Function pointers of different types become one address type so a single array can hold them;
// only whether each is null is tested.
template <typename Pointer> const void* address(Pointer pointer) {
    return reinterpret_cast<const void*>(pointer);
}

} // namespace

// Reported in this order, so a missing glGenBuffers is named before any later buffer call.
std::string missingBufferEntryPoints(const GlEntryPoints& ext) {
    const Entry entries[] = {{address(ext.glGenBuffers), "glGenBuffers"},
                             {address(ext.glDeleteBuffers), "glDeleteBuffers"},
                             {address(ext.glBindBuffer), "glBindBuffer"},
                             {address(ext.glBufferData), "glBufferData"},
                             {address(ext.glMapBufferRange), "glMapBufferRange"},
                             {address(ext.glUnmapBuffer), "glUnmapBuffer"},
                             {address(ext.glGetBufferSubData), "glGetBufferSubData"}};
    return firstMissing(entries);
}

// The three sync calls are checked together, since a fence made without a wait or delete could not
// be used.
std::string missingFenceEntryPoints(const GlEntryPoints& ext) {
    const Entry entries[] = {{address(ext.glFenceSync), "glFenceSync"},
                             {address(ext.glClientWaitSync), "glClientWaitSync"},
                             {address(ext.glDeleteSync), "glDeleteSync"}};
    return firstMissing(entries);
}

// Framebuffer and renderbuffer calls are one group here, checked in the order they are listed.
std::string missingFramebufferEntryPoints(const GlEntryPoints& ext) {
    const Entry entries[] = {{address(ext.glGenFramebuffers), "glGenFramebuffers"},
                             {address(ext.glDeleteFramebuffers), "glDeleteFramebuffers"},
                             {address(ext.glBindFramebuffer), "glBindFramebuffer"},
                             {address(ext.glFramebufferRenderbuffer), "glFramebufferRenderbuffer"},
                             {address(ext.glFramebufferTexture2D), "glFramebufferTexture2D"},
                             {address(ext.glCheckFramebufferStatus), "glCheckFramebufferStatus"},
                             {address(ext.glGenRenderbuffers), "glGenRenderbuffers"},
                             {address(ext.glDeleteRenderbuffers), "glDeleteRenderbuffers"},
                             {address(ext.glBindRenderbuffer), "glBindRenderbuffer"},
                             {address(ext.glRenderbufferStorage), "glRenderbufferStorage"}};
    return firstMissing(entries);
}

// Only the two calls beyond the framebuffer group are listed; that group's basics are not repeated
// here.
std::string missingMultisampleEntryPoints(const GlEntryPoints& ext) {
    const Entry entries[] = {
        {address(ext.glRenderbufferStorageMultisample), "glRenderbufferStorageMultisample"},
        {address(ext.glBlitFramebuffer), "glBlitFramebuffer"}};
    return firstMissing(entries);
}

// The three calls the persistent-mapping fields of GlEntryPoints hold.
std::string missingPersistentEntryPoints(const GlEntryPoints& ext) {
    const Entry entries[] = {{address(ext.glBufferStorage), "glBufferStorage"},
                             {address(ext.glBufferSubData), "glBufferSubData"},
                             {address(ext.glMemoryBarrier), "glMemoryBarrier"}};
    return firstMissing(entries);
}

// The six query calls; glGetQueryObjectui64v comes last, so it is named only when the other five
// exist.
std::string missingTimerEntryPoints(const GlEntryPoints& ext) {
    const Entry entries[] = {{address(ext.glGenQueries), "glGenQueries"},
                             {address(ext.glDeleteQueries), "glDeleteQueries"},
                             {address(ext.glBeginQuery), "glBeginQuery"},
                             {address(ext.glEndQuery), "glEndQuery"},
                             {address(ext.glGetQueryObjectiv), "glGetQueryObjectiv"},
                             {address(ext.glGetQueryObjectui64v), "glGetQueryObjectui64v"}};
    return firstMissing(entries);
}
