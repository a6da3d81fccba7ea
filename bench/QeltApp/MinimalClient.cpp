// The yardstick of the selection benchmark (qelt_bench_selection): the least
// an X client has to do to show something beside a selection. It hears the
// left button as qelt does (XInput2 raw events on the root, the pointer
// queried at the press and the release); on the release that ends a drag or a
// double click it reads PRIMARY (ConvertSelection, SelectionNotify, the
// property) and, when that holds text, maps a small override-redirect window
// named "qelt-minimal-client" under the pointer. The next press unmaps it.
// The editor may claim PRIMARY a moment after the release of a double click
// (it selects the word when it handles the second press): an empty answer is
// asked again every millisecond for a while. No toolkit, no threads; it ends
// with the X connection or a signal.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <cmath>
#include <unistd.h>

namespace
{

constexpr int kDragThreshold = 6;
constexpr unsigned long kDoubleClickMs = 400;
constexpr int kDoubleClickDistance = 5;
constexpr int kReadAttempts = 50;

struct Point {
    int x = 0;
    int y = 0;
};

double distance(Point a, Point b)
{
    return std::hypot(double(a.x - b.x), double(a.y - b.y));
}

Point pointer(Display* display)
{
    Window rootReturn, child;
    int x = 0, y = 0, wx, wy;
    unsigned int state;
    XQueryPointer(display, DefaultRootWindow(display), &rootReturn, &child, &x, &y, &wx, &wy, &state);
    return { x, y };
}

Bool isSelectionNotify(Display*, XEvent* event, XPointer window)
{
    return event->type == SelectionNotify && event->xselection.requestor == *reinterpret_cast<Window*>(window);
}

// Whether PRIMARY holds text now: the owner converts it into a property of
// `window`, which is read and deleted.
bool primaryHasText(Display* display, Window window, Atom utf8, Atom property, Time time)
{
    XConvertSelection(display, XA_PRIMARY, utf8, property, window, time);
    XEvent event;
    XIfEvent(display, &event, isSelectionNotify, reinterpret_cast<XPointer>(&window));
    if (event.xselection.property == None) {
        return false;
    }
    Atom type;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(
        display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items, &after, &data);
    if (data) {
        XFree(data);
    }
    return status == Success && items > 0;
}

} // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    int opcode, firstEvent, firstError;
    if (!display || !XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError)) {
        return 1;
    }
    // From 2.1 on, raw events come during grabs too (a drag is one).
    int major = 2, minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success) {
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask { XIAllMasterDevices, int(sizeof bits), bits };
    XISelectEvents(display, root, &mask, 1);

    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    const Window window = XCreateWindow(display, root, 0, 0, 160, 32, 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel, &attributes);
    XStoreName(display, window, "qelt-minimal-client");
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "QELT_MINIMAL_CLIENT", False);
    XSync(display, False);

    Point down;
    Point lastPress { -100, -100 };
    Time lastPressTime = 0;
    int clicks = 0;
    bool mapped = false;
    while (true) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != GenericEvent || event.xcookie.extension != opcode
            || !XGetEventData(display, &event.xcookie)) {
            continue;
        }
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        const int type = event.xcookie.evtype;
        const bool left = raw->detail == Button1;
        const Time time = raw->time;
        XFreeEventData(display, &event.xcookie);
        if (!left) {
            continue;
        }
        const Point at = pointer(display);
        if (type == XI_RawButtonPress) {
            const bool series = clicks > 0 && time - lastPressTime <= kDoubleClickMs
                && distance(at, lastPress) <= kDoubleClickDistance;
            clicks = series ? clicks + 1 : 1;
            lastPressTime = time;
            lastPress = down = at;
            if (mapped) {
                XUnmapWindow(display, window);
                XFlush(display);
                mapped = false;
            }
            continue;
        }
        if (type != XI_RawButtonRelease) {
            continue;
        }
        const bool drag = distance(at, down) > kDragThreshold;
        if (drag) {
            clicks = 0;
        } else if (clicks < 2) {
            continue;
        }
        bool hasText = false;
        for (int attempt = 0; attempt < kReadAttempts && !hasText; ++attempt) {
            if (attempt > 0) {
                usleep(1000);
            }
            hasText = primaryHasText(display, window, utf8, property, CurrentTime);
        }
        if (!hasText) {
            continue;
        }
        XMoveWindow(display, window, at.x - 80, at.y + 12);
        XMapRaised(display, window);
        XFlush(display);
        mapped = true;
    }
}
