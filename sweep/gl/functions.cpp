// The loader of GL's entry points past 1.1: one for every platform, since Windows' opengl32
// exports only 1.1; the current context's platform is asked (platform.h).
#include "sweep/gl/functions.h"

#include "sweep/gl/platforms/platform.h"

GlEntryPoints ext;

// GL 1.1 functions and unknown names may answer a non-null pointer on some platforms; only what
// GL's version or extensions promise is used, and the version check is left to each case's own
// GL error check.
template <typename Pointer> static void lookUp(Pointer& pointer, const char* name) {
    pointer = reinterpret_cast<Pointer>(glProcAddress(name));
}

void loadGlEntryPoints() {
    lookUp(ext.glGenBuffers, "glGenBuffers");
    lookUp(ext.glDeleteBuffers, "glDeleteBuffers");
    lookUp(ext.glBindBuffer, "glBindBuffer");
    lookUp(ext.glBufferData, "glBufferData");
    lookUp(ext.glMapBufferRange, "glMapBufferRange");
    lookUp(ext.glUnmapBuffer, "glUnmapBuffer");
    lookUp(ext.glGetBufferSubData, "glGetBufferSubData");
    lookUp(ext.glGenFramebuffers, "glGenFramebuffers");
    lookUp(ext.glDeleteFramebuffers, "glDeleteFramebuffers");
    lookUp(ext.glBindFramebuffer, "glBindFramebuffer");
    lookUp(ext.glFramebufferRenderbuffer, "glFramebufferRenderbuffer");
    lookUp(ext.glFramebufferTexture2D, "glFramebufferTexture2D");
    lookUp(ext.glCheckFramebufferStatus, "glCheckFramebufferStatus");
    lookUp(ext.glGenRenderbuffers, "glGenRenderbuffers");
    lookUp(ext.glDeleteRenderbuffers, "glDeleteRenderbuffers");
    lookUp(ext.glBindRenderbuffer, "glBindRenderbuffer");
    lookUp(ext.glRenderbufferStorage, "glRenderbufferStorage");
    lookUp(ext.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisample");
    lookUp(ext.glBlitFramebuffer, "glBlitFramebuffer");
    lookUp(ext.glFenceSync, "glFenceSync");
    lookUp(ext.glClientWaitSync, "glClientWaitSync");
    lookUp(ext.glDeleteSync, "glDeleteSync");
}

namespace {

struct Entry {
    const void* pointer;
    const char* name;
};

template <std::size_t n> std::string firstMissing(const Entry (&entries)[n]) {
    for (const Entry& entry : entries) {
        if (entry.pointer == nullptr) {
            return std::string(entry.name) + " is not available";
        }
    }
    return "";
}

template <typename Pointer> const void* address(Pointer pointer) {
    return reinterpret_cast<const void*>(pointer);
}

} // namespace

std::string missingBufferEntryPoints() {
    const Entry entries[] = {{address(ext.glGenBuffers), "glGenBuffers"},
                             {address(ext.glDeleteBuffers), "glDeleteBuffers"},
                             {address(ext.glBindBuffer), "glBindBuffer"},
                             {address(ext.glBufferData), "glBufferData"},
                             {address(ext.glMapBufferRange), "glMapBufferRange"},
                             {address(ext.glUnmapBuffer), "glUnmapBuffer"},
                             {address(ext.glGetBufferSubData), "glGetBufferSubData"}};
    return firstMissing(entries);
}

std::string missingFenceEntryPoints() {
    const Entry entries[] = {{address(ext.glFenceSync), "glFenceSync"},
                             {address(ext.glClientWaitSync), "glClientWaitSync"},
                             {address(ext.glDeleteSync), "glDeleteSync"}};
    return firstMissing(entries);
}

std::string missingFramebufferEntryPoints() {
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

std::string missingMultisampleEntryPoints() {
    const Entry entries[] = {
        {address(ext.glRenderbufferStorageMultisample), "glRenderbufferStorageMultisample"},
        {address(ext.glBlitFramebuffer), "glBlitFramebuffer"}};
    return firstMissing(entries);
}
