// What a window manager does to a window, for the tests that run without one: the close
// button's message (WM_PROTOCOLS with WM_DELETE_WINDOW) and taking the keyboard focus away; and
// where a mapped window stands on the screen.
// Kept apart from the tests, since Xlib's macros clash with GoogleTest's names.
#include <X11/Xlib.h>

struct WindowRectangle {
    int x, y, width, height;
};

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

bool WindowPlace(const char* display, unsigned long window, WindowRectangle& place,
                 WindowRectangle& screen) {
    Display* x = XOpenDisplay(display);
    if (!x) return false;
    XWindowAttributes attributes{};
    Window child = 0;
    const bool known =
        XGetWindowAttributes(x, window, &attributes) != 0 && attributes.map_state == IsViewable &&
        XTranslateCoordinates(x, window, attributes.root, 0, 0, &place.x, &place.y, &child) != 0;
    place.width = attributes.width;
    place.height = attributes.height;
    screen = WindowRectangle{0, 0, DisplayWidth(x, DefaultScreen(x)),
                             DisplayHeight(x, DefaultScreen(x))};
    XCloseDisplay(x);
    return known;
}
