// What a window manager does to a window, for the tests that run without one: the close
// button's message (WM_PROTOCOLS with WM_DELETE_WINDOW) and taking the keyboard focus away;
// where a mapped window stands on the screen; and what a file manager does when a file is
// dragged onto a window: the XDND protocol's source side.
// Kept apart from the tests, since Xlib's macros clash with GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <poll.h>
#include <string>
#include <time.h>

// Pixels. For a window, x and y are the root coordinates of the corner inside its border, so a
// frame around it is not counted in the size.
struct WindowRectangle {
    int x, y, width, height;
};

// True says that the request could be encoded and sent, not that the window has closed: the
// program behind it decides that when it reads the message.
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
    // With an empty event mask the server hands the event to the client that created the window,
    // whatever events that client selected.
    const bool sent = XSendEvent(x, window, False, NoEventMask, &e) != 0;
    XFlush(x);
    XCloseDisplay(x);
    return sent;
}

bool TakeFocusAway(const char* display) {
    Display* x = XOpenDisplay(display);
    if (!x) return false;
    // With the focus on None the server discards key presses until some client sets a new focus.
    XSetInputFocus(x, None, RevertToNone, CurrentTime);
    // Waits until the server has handled the request, so the focus has already gone when the
    // caller goes on.
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}

// False for a window that is not viewable; `place.x` and `place.y` then keep what the caller had
// in them, while `screen` is filled whenever the display opens.
bool WindowPlace(const char* display, unsigned long window, WindowRectangle& place,
                 WindowRectangle& screen) {
    Display* x = XOpenDisplay(display);
    if (!x) return false;
    XWindowAttributes attributes{};
    Window child = 0;
    // The order matters: the translation needs the root that the attributes deliver. It is used
    // instead of the attributes' own x and y because those are relative to the parent, which may
    // be a window manager's frame.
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

namespace {

// The monotonic clock keeps a deadline right when the system's time of day is changed. 12 s and
// 345678901 ns give 12345.
long long Millis() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The next event for `x`, waiting at most until `until` (milliseconds); false when none came.
bool NextEvent(Display* x, long long until, XEvent& e) {
    for (;;) {
        // Looked at before the clock and before poll: Xlib may already have read events from the
        // socket into its queue, and poll would not report those. A queued event is thus delivered
        // even after the deadline.
        if (XPending(x) > 0) {
            XNextEvent(x, &e);
            return true;
        }
        const long long left = until - Millis();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(x), POLLIN, 0};
        // The result is not needed: after data, a timeout or a signal the loop looks at the queue
        // and the clock again.
        poll(&p, 1, static_cast<int>(left));
    }
}

void SendClientMessage(Display* x, Window to, Atom type, long l0, long l1, long l2, long l3,
                       long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = to;
    e.xclient.message_type = type;
    // Format 32 means five items held in C longs, also where a long has 64 bits.
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(x, to, False, NoEventMask, &e);
    XFlush(x);
}

// A file's URI, every byte outside the unreserved ones and "/" escaped.
std::string FileUri(const std::string& path) {
    std::string uri = "file://";
    // Unsigned, so that a byte above 127 prints as two digits: the UTF-8 "é" gives %C3%A9, where a
    // negative char would be widened to eight digits.
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

} // namespace

// Drags the file at `path` (absolute) onto `target` and drops it there, as a file manager
// does: XdndEnter, XdndPosition until the target's XdndStatus, XdndDrop, the selection's
// text/uri-list given to the target when it asks, XdndFinished awaited. Bounded in time; false,
// with why in `why`, where the target takes no drop or does not finish it.
bool DropFile(const char* display, unsigned long target, const std::string& path,
              std::string& why) {
    Display* x = XOpenDisplay(display);
    if (!x) {
        why = "no X display";
        return false;
    }
    const Atom aware = XInternAtom(x, "XdndAware", False);
    const Atom selection = XInternAtom(x, "XdndSelection", False);
    const Atom enter = XInternAtom(x, "XdndEnter", False);
    const Atom position = XInternAtom(x, "XdndPosition", False);
    const Atom status = XInternAtom(x, "XdndStatus", False);
    const Atom drop = XInternAtom(x, "XdndDrop", False);
    const Atom finished = XInternAtom(x, "XdndFinished", False);
    const Atom copy = XInternAtom(x, "XdndActionCopy", False);
    const Atom uriList = XInternAtom(x, "text/uri-list", False);
    bool done = false;
    // A lambda called on the spot: its early return leaves only the exchange, and the display is
    // still closed below.
    [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Asks for one item of type ATOM. A missing property, or one of another type, still
        // returns Success but with no items, hence the test of `count`.
        if (XGetWindowProperty(x, target, aware, 0, 1, False, XA_ATOM, &type, &format, &count,
                               &after, &data) != Success ||
            count == 0 || format != 32) {
            why = "the window does not say that it takes drops (no XdndAware)";
            if (data) XFree(data);
            return;
        }
        // Xlib hands format 32 data over as an array of longs, not of 32-bit integers.
        long version = *reinterpret_cast<long*>(data);
        XFree(data);
        // Both sides speak the lower of their versions; this side knows up to 5.
        if (version > 5) version = 5;
        const Window root = DefaultRootWindow(x);
        // Never mapped: it exists to own the selection and to be the address the target answers
        // to.
        const Window source = XCreateSimpleWindow(x, root, 0, 0, 1, 1, 0, 0, 0);
        // Owned before the first message, since the target may ask for the data as soon as it
        // hears of the drag.
        XSetSelectionOwner(x, selection, source, CurrentTime);
        int rootX = 0, rootY = 0;
        Window child = 0;
        // The pointer is pretended to be 20 pixels into the target, expressed in root coordinates
        // as XdndPosition wants them.
        XTranslateCoordinates(x, target, root, 20, 20, &rootX, &rootY, &child);
        // One deadline of five seconds for the whole exchange, not for each event.
        const long long until = Millis() + 5000;
        // The version goes into the top byte, 5 giving 0x05000000. The lowest bit stays clear: the
        // types offered are all in this message, here just one.
        SendClientMessage(x, target, enter, static_cast<long>(source), version << 24,
                          static_cast<long>(uriList), 0, 0);
        // x goes into the upper 16 bits and y into the lower: 300, 200 is sent as 0x012C00C8.
        SendClientMessage(x, target, position, static_cast<long>(source), 0,
                          (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
                          static_cast<long>(copy));
        bool accepted = false, dropped = false;
        XEvent e;
        while (!done && NextEvent(x, until, e)) {
            if (e.type == ClientMessage && e.xclient.message_type == status) {
                // Bit 0 of the second item is the target's consent.
                accepted = (e.xclient.data.l[1] & 1) != 0;
                if (!accepted) {
                    why = "the window refused the drop";
                    break;
                }
                // A target may send more than one status; the drop is sent for the first that
                // accepts.
                if (!dropped) {
                    SendClientMessage(x, target, drop, static_cast<long>(source), 0, CurrentTime, 0,
                                      0);
                    dropped = true;
                }
            } else if (e.type == SelectionRequest) {
                // Answered whenever it comes, before the drop too, for a target that looks at the
                // data while the drag is over it.
                const XSelectionRequestEvent& request = e.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                // None tells the requestor that the conversion was refused; it stays so for every
                // type but text/uri-list.
                reply.xselection.property = None;
                if (request.target == uriList) {
                    // Each line of a text/uri-list ends in CR LF, a single one too.
                    const std::string list = FileUri(path) + "\r\n";
                    // Stored before the notification is sent, because the requestor reads the
                    // property once it is notified.
                    XChangeProperty(x, request.requestor, request.property, uriList, 8,
                                    PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(list.data()),
                                    static_cast<int>(list.size()));
                    reply.xselection.property = request.property;
                }
                XSendEvent(x, request.requestor, False, NoEventMask, &reply);
                XFlush(x);
            } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
                done = true;
            }
        }
        // A refusal has already put its reason in `why` and keeps it. The caller passes `why`
        // empty, or these reasons are not set.
        if (!done && why.empty()) {
            why =
                !accepted ? "no XdndStatus from the window" : "the window did not finish the drop";
        }
        XDestroyWindow(x, source);
    }();
    XCloseDisplay(x);
    return done;
}
