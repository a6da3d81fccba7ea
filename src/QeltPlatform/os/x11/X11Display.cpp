#include "QeltPlatform/os/x11/X11Display.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace qelt::os::x11
{

X11Display& X11Display::instance()
{
    static X11Display display;
    return display;
}

X11Display::~X11Display()
{
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

namespace
{
// Memory that Xlib handed out, freed once on every way out.
struct XFreeDeleter {
    void operator()(void* data) const
    {
        XFree(data);
    }
};
template <typename T> using XData = std::unique_ptr<T, XFreeDeleter>;

// A window can vanish between two requests; Xlib's default handler would end
// the process for the resulting BadWindow. Errors simply fail that request.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

Display* X11Display::display()
{
    if (!m_tried) {
        m_tried = true;
        m_display = XOpenDisplay(nullptr);
        if (m_display) {
            XSetErrorHandler(ignoreXErrors);
        }
    }
    return m_display;
}

std::optional<QByteArray> X11Display::property(unsigned long window, const char* name, unsigned long type, int format)
{
    Display* dpy = display();
    if (!dpy) {
        return std::nullopt;
    }
    const Atom atom = XInternAtom(dpy, name, True);
    if (atom == None) {
        return std::nullopt;
    }
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    const int status = XGetWindowProperty(
        dpy, window, atom, 0, 1024, False, type, &actualType, &actualFormat, &count, &remaining, &raw);
    const XData<unsigned char> data(raw);
    if (status != Success || !data || actualFormat != format || count == 0) {
        return std::nullopt;
    }
    // Xlib hands 32-bit items as longs.
    const int itemSize = format == 32 ? int(sizeof(long)) : format / 8;
    return QByteArray(reinterpret_cast<const char*>(data.get()), int(count) * itemSize);
}

std::optional<unsigned long> X11Display::activeWindow()
{
    Display* dpy = display();
    if (!dpy) {
        return std::nullopt;
    }
    auto bytes = property(DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW", XA_WINDOW, 32);
    if (!bytes || bytes->size() < int(sizeof(long))) {
        return std::nullopt;
    }
    const unsigned long window = *reinterpret_cast<const unsigned long*>(bytes->constData());
    if (window == 0) {
        return std::nullopt;
    }
    return window;
}

std::optional<qint32> X11Display::windowPid(unsigned long window)
{
    auto bytes = property(window, "_NET_WM_PID", XA_CARDINAL, 32);
    if (!bytes || bytes->size() < int(sizeof(long))) {
        return std::nullopt;
    }
    const long pid = *reinterpret_cast<const long*>(bytes->constData());
    if (pid <= 0) {
        return std::nullopt;
    }
    return qint32(pid);
}

std::optional<std::pair<QString, QString>> X11Display::windowClass(unsigned long window)
{
    Display* dpy = display();
    if (!dpy) {
        return std::nullopt;
    }
    XClassHint hint { nullptr, nullptr };
    if (!XGetClassHint(dpy, window, &hint)) {
        return std::nullopt;
    }
    const XData<char> instance(hint.res_name);
    const XData<char> cls(hint.res_class);
    return std::pair { QString::fromLocal8Bit(instance ? instance.get() : ""),
        QString::fromLocal8Bit(cls ? cls.get() : "") };
}

std::optional<QString> X11Display::windowText(unsigned long window, const char* name)
{
    Display* dpy = display();
    if (!dpy) {
        return std::nullopt;
    }
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", True);
    if (utf8 == None) {
        return std::nullopt;
    }
    auto bytes = property(window, name, utf8, 8);
    if (!bytes) {
        return std::nullopt;
    }
    // Some writers include the terminating NUL in the property.
    const qsizetype end = bytes->indexOf('\0');
    const QString text = QString::fromUtf8(end < 0 ? *bytes : bytes->left(end)).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::pair<int, int>> X11Display::windowOrigin(unsigned long window)
{
    Display* dpy = display();
    if (!dpy) {
        return std::nullopt;
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child)) {
        return std::nullopt;
    }
    return std::pair { x, y };
}

namespace
{
Display* qtDisplay()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}
} // namespace

bool qtOnX11()
{
    return qtDisplay() != nullptr;
}

std::optional<unsigned long> unshiftedKeysym(unsigned int keycode)
{
    Display* display = qtDisplay();
    if (!display || keycode < 8 || keycode > 255) {
        return std::nullopt;
    }
    const KeySym keysym = XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 0);
    if (keysym == NoSymbol) {
        return std::nullopt;
    }
    return keysym;
}

bool compositorActive()
{
    Display* display = qtDisplay();
    if (!display) {
        return false;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    return XGetSelectionOwner(display, selection) != None;
}

} // namespace qelt::os::x11
