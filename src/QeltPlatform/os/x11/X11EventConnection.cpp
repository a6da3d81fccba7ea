#include "QeltPlatform/os/x11/X11EventConnection.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

namespace qelt::os::x11
{

namespace
{
constexpr const char* kClockProperty = "_QELT_CLOCK";

// Windows vanish between two requests; Xlib's default handler would end the
// process for the resulting BadWindow. An error simply fails that request.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

X11EventConnection& X11EventConnection::instance()
{
    static X11EventConnection* connection = new X11EventConnection();
    return *connection;
}

X11EventConnection::~X11EventConnection()
{
    delete m_notifier;
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

void X11EventConnection::open()
{
    m_tried = true;
    m_display = XOpenDisplay(nullptr);
    if (!m_display) {
        return;
    }
    XSetErrorHandler(ignoreXErrors);
    const Window rootWindow = DefaultRootWindow(m_display);
    m_window = XCreateSimpleWindow(m_display, rootWindow, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(m_display, m_window, PropertyChangeMask);
    XSelectInput(m_display, rootWindow, PropertyChangeMask);
    int errorBase = 0;
    int eventBase = 0;
    int major = 5;
    int minor = 0;
    if (XFixesQueryExtension(m_display, &eventBase, &errorBase) && XFixesQueryVersion(m_display, &major, &minor)) {
        m_xfixesEventBase = eventBase;
        XFixesSelectSelectionInput(m_display, rootWindow, XA_PRIMARY,
            XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                | XFixesSelectionClientCloseNotifyMask);
    }
    XFlush(m_display);
}

Display* X11EventConnection::display()
{
    if (!m_tried) {
        open();
    }
    // The notifier needs the application object, which may come after us.
    if (m_display && !m_notifier && QCoreApplication::instance()) {
        m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { processEvents(); });
    }
    return m_display;
}

unsigned long X11EventConnection::root()
{
    Display* dpy = display();
    return dpy ? DefaultRootWindow(dpy) : 0;
}

unsigned long X11EventConnection::window()
{
    display();
    return m_window;
}

unsigned long X11EventConnection::atom(const char* name)
{
    Display* dpy = display();
    return dpy ? XInternAtom(dpy, name, False) : None;
}

quint64 X11EventConnection::addHandler(std::function<void(XEvent&)> handler)
{
    const quint64 key = m_nextKey++;
    m_handlers.emplace(key, std::move(handler));
    return key;
}

void X11EventConnection::removeHandler(quint64 key)
{
    m_handlers.erase(key);
}

void X11EventConnection::processEvents()
{
    Display* dpy = display();
    if (!dpy) {
        return;
    }
    const Atom clock = XInternAtom(dpy, kClockProperty, False);
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == PropertyNotify && event.xproperty.window == m_window && event.xproperty.atom == clock) {
            m_lastServerTime = event.xproperty.time;
            continue;
        }
        const auto handlers = m_handlers;
        for (const auto& [key, handler] : handlers) {
            if (m_handlers.contains(key)) {
                handler(event);
            }
        }
    }
}

std::optional<unsigned long> X11EventConnection::serverTime()
{
    Display* dpy = display();
    if (!dpy) {
        return std::nullopt;
    }
    // Appending nothing to a property of ours still makes the server announce
    // the change, stamped with its current time.
    m_lastServerTime.reset();
    XChangeProperty(dpy, m_window, XInternAtom(dpy, kClockProperty, False), XA_STRING, 8, PropModeAppend, nullptr, 0);
    XSync(dpy, False);
    processEvents();
    return m_lastServerTime;
}

std::optional<QByteArray> X11EventConnection::property(
    unsigned long window, unsigned long property, unsigned long type, int format)
{
    Display* dpy = display();
    if (!dpy || property == None) {
        return std::nullopt;
    }
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(
        dpy, window, property, 0, 1 << 20, False, type, &actualType, &actualFormat, &count, &remaining, &data);
    if (status != Success || !data || actualFormat != format) {
        if (data) {
            XFree(data);
        }
        return std::nullopt;
    }
    // Xlib hands 32-bit items as longs.
    const int itemSize = format == 32 ? int(sizeof(long)) : format / 8;
    QByteArray bytes(reinterpret_cast<const char*>(data), int(count) * itemSize);
    XFree(data);
    return bytes;
}

std::optional<unsigned long> X11EventConnection::activeWindow()
{
    const auto bytes = property(root(), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32);
    if (!bytes || bytes->size() < int(sizeof(long))) {
        return std::nullopt;
    }
    const unsigned long active = *reinterpret_cast<const unsigned long*>(bytes->constData());
    if (active == 0) {
        return std::nullopt;
    }
    return active;
}

std::optional<qint32> X11EventConnection::windowPid(unsigned long window)
{
    const auto bytes = property(window, atom("_NET_WM_PID"), XA_CARDINAL, 32);
    if (!bytes || bytes->size() < int(sizeof(long))) {
        return std::nullopt;
    }
    const long pid = *reinterpret_cast<const long*>(bytes->constData());
    if (pid <= 0) {
        return std::nullopt;
    }
    return qint32(pid);
}

std::optional<QString> X11EventConnection::windowTitle(unsigned long window)
{
    if (const auto name = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8)) {
        return QString::fromUtf8(*name);
    }
    Display* dpy = display();
    if (!dpy) {
        return std::nullopt;
    }
    XTextProperty text {};
    if (!XGetWMName(dpy, window, &text) || !text.value) {
        return std::nullopt;
    }
    std::optional<QString> result;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(dpy, &text, &list, &count) >= Success && list && count > 0) {
        result = QString::fromUtf8(list[0]);
    } else {
        // Plain STRING is Latin-1 by definition.
        result = QString::fromLatin1(reinterpret_cast<const char*>(text.value), int(text.nitems));
    }
    if (list) {
        XFreeStringList(list);
    }
    XFree(text.value);
    return result;
}

bool X11EventConnection::sameClient(unsigned long a, unsigned long b)
{
    Display* dpy = display();
    if (!dpy || a == 0 || b == 0) {
        return false;
    }
    // Every client's resource ids share the server's one id mask; what is left
    // outside it names the client connection that made the resource.
    const XID mask = dpy->resource_mask;
    return (a & ~mask) == (b & ~mask);
}

} // namespace qelt::os::x11
