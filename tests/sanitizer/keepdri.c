/* Preloaded in the sanitizer pass: keeps Mesa's DRI driver mapped after the GL library closes it
 * at exit, so that LeakSanitizer can name the driver's own allocations and its suppressions can
 * match them by library. */
#define _GNU_SOURCE
#include <dlfcn.h>

__attribute__((constructor)) static void keepDriverLoaded(void) {
    dlopen(KESTRO_DRI_DRIVER, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}
