// What a window manager does to a window, for the tests that run without one: the close
// button's message (WM_PROTOCOLS with WM_DELETE_WINDOW) and taking the keyboard focus away.
// Kept apart from the tests, since Xlib's macros clash with GoogleTest's names.
#include <X11/Xlib.h>

bool SendCloseRequest(const char* display, unsigned long window) {
    Display* x = XOpenDisplay(display);
    if (!x) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x, window, False, NoEventMask, &e) != 0;
    XFlush(x);
    XCloseDisplay(x);
    return sent;
}

bool TakeFocusAway(const char* display) {
    Display* x = XOpenDisplay(display);
    if (!x) return false;
    XSetInputFocus(x, None, RevertToNone, CurrentTime);
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}
