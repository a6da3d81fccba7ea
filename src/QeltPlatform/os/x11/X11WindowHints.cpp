#include "QeltPlatform/os/x11/X11WindowHints.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>

namespace qelt::os::x11::X11WindowHints
{

void markOverlay(unsigned long window)
{
    // Qt's own connection: the hints travel in order with Qt's map request.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* dpy = x11 ? x11->display() : nullptr;
    if (!dpy || window == 0) {
        return;
    }
    const long allDesktops = 0xFFFFFFFF;
    XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&allDesktops), 1);
    const std::array<Atom, 4> states { XInternAtom(dpy, "_NET_WM_STATE_STICKY", False),
        XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False), XInternAtom(dpy, "_NET_WM_STATE_SKIP_TASKBAR", False),
        XInternAtom(dpy, "_NET_WM_STATE_SKIP_PAGER", False) };
    XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(states.data()), int(states.size()));
    XFlush(dpy);
}

} // namespace qelt::os::x11::X11WindowHints
