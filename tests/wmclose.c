/* Asks a window to close as a desktop's window manager does, with a WM_DELETE_WINDOW message:
   wmclose NAME closes the first window whose name ends with NAME. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <string.h>

/* Searches depth first, testing each window's own name before its children, and returns 0 when
   nothing in the subtree matches. For example, "demo window" with suffix "window" has length 11
   and wanted 6, so strcmp starts at offset 5. */
static Window findWindow(Display* display, Window under, const char* suffix) {
    char* name = NULL;
    if (XFetchName(display, under, &name) != 0 && name != NULL) {
        const size_t length = strlen(name);
        const size_t wanted = strlen(suffix);
        /* Checking length against wanted first keeps the offset inside the name. */
        const int matches = length >= wanted && strcmp(name + length - wanted, suffix) == 0;
        XFree(name);
        if (matches) {
            return under;
        }
    }
    Window root = 0;
    Window parent = 0;
    Window* children = NULL;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count) != 0) {
        /* The loop stops at the first nonzero result, so the first match in tree order wins. */
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            found = findWindow(display, children[i], suffix);
        }
        if (children != NULL) {
            XFree(children);
        }
    }
    return found;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: wmclose NAME\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "wmclose: no X display\n");
        return 1;
    }
    const Window window = findWindow(display, DefaultRootWindow(display), argv[1]);
    if (window == 0) {
        fprintf(stderr, "wmclose: no window named ...%s\n", argv[1]);
        return 1;
    }
    XEvent event;
    memset(&event, 0, sizeof event);
    /* The WM_PROTOCOLS client message, with format 32 and WM_DELETE_WINDOW in data.l[0], is the
       form a window manager sends to ask a window to close. */
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    /* XCloseDisplay flushes the queued event to the server before the program exits. */
    XCloseDisplay(display);
    return 0;
}
