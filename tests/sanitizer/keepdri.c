/* Preloaded in the sanitizer pass: keeps Mesa's DRI driver, and its Vulkan driver and Khronos'
 * validation layer where they are there, mapped after the GL library and Vulkan's loader close
 * them, so that LeakSanitizer can name the drivers' own allocations and its suppressions can match
 * them by library. */
#define _GNU_SOURCE
#include <dlfcn.h>

__attribute__((constructor)) static void keepDriverLoaded(void) {
    dlopen(KESTRO_DRI_DRIVER, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
#ifdef KESTRO_VULKAN_DRIVER
    dlopen(KESTRO_VULKAN_DRIVER, RTLD_NOW | RTLD_NODELETE);
#endif
#ifdef KESTRO_VULKAN_VALIDATION
    dlopen(KESTRO_VULKAN_VALIDATION, RTLD_NOW | RTLD_NODELETE);
#endif
}
