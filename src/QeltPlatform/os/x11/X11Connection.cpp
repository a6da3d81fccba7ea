#include "QeltPlatform/os/x11/X11Connection.h"

#include "QeltPlatform/os/x11/X11ServerLoss.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shapeconst.h>

#include <vector>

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

// The first item of a property of 32-bit items (Xlib hands them as longs).
std::optional<long> firstLong(const std::optional<QByteArray>& bytes)
{
    if (!bytes || bytes->size() < qsizetype(sizeof(long))) {
        return std::nullopt;
    }
    return *reinterpret_cast<const long*>(bytes->constData());
}
} // namespace

X11Connection& X11Connection::instance()
{
    // Never destroyed: its socket notifier must not outlive the application
    // object, and the process's end closes the connection anyway.
    static X11Connection* connection = new X11Connection();
    return *connection;
}

X11Connection::~X11Connection()
{
    delete m_notifier;
}

void X11Connection::open()
{
    m_tried = true;
    m_display.reset(XOpenDisplay(nullptr));
    Display* dpy = m_display.get();
    if (!dpy) {
        return;
    }
    XSetErrorHandler(ignoreXErrors);
    surviveServerLoss(dpy);
    const Window rootWindow = DefaultRootWindow(dpy);
    m_window = XCreateSimpleWindow(dpy, rootWindow, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(dpy, m_window, PropertyChangeMask);
    XSelectInput(dpy, rootWindow, PropertyChangeMask);
    int errorBase = 0;
    int eventBase = 0;
    int major = 5;
    int minor = 0;
    if (XFixesQueryExtension(dpy, &eventBase, &errorBase) && XFixesQueryVersion(dpy, &major, &minor)) {
        m_xfixesEventBase = eventBase;
        const unsigned long ownerChanges = XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
            | XFixesSelectionClientCloseNotifyMask;
        XFixesSelectSelectionInput(dpy, rootWindow, XA_PRIMARY, ownerChanges);
        XFixesSelectSelectionInput(dpy, rootWindow, XInternAtom(dpy, "CLIPBOARD", False), ownerChanges);
        // The compositing manager holds this selection while it runs: watched
        // from before the first look, so that no change is missed.
        const QByteArray manager = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(dpy));
        m_compositorSelection = XInternAtom(dpy, manager.constData(), False);
        XFixesSelectSelectionInput(dpy, rootWindow, m_compositorSelection, ownerChanges);
        m_compositor = XGetSelectionOwner(dpy, m_compositorSelection) != None;
    }
    XFlush(dpy);
}

Display* X11Connection::display()
{
    if (!m_tried) {
        open();
    }
    // The notifier needs the application object, which may come after us.
    if (m_display && !m_notifier && QCoreApplication::instance()) {
        m_notifier = new QSocketNotifier(ConnectionNumber(m_display.get()), QSocketNotifier::Read);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { processEvents(); });
    }
    return m_display.get();
}

unsigned long X11Connection::root()
{
    Display* dpy = display();
    return dpy ? DefaultRootWindow(dpy) : 0;
}

unsigned long X11Connection::window()
{
    display();
    return m_window;
}

unsigned long X11Connection::atom(const char* name)
{
    Display* dpy = display();
    if (!dpy) {
        return None;
    }
    const QByteArray key(name);
    const auto known = m_atoms.constFind(key);
    if (known != m_atoms.constEnd()) {
        return *known;
    }
    const Atom atom = XInternAtom(dpy, name, False);
    drainSoon();
    if (atom != None) {
        m_atoms.insert(key, atom);
    }
    return atom;
}

quint64 X11Connection::addHandler(std::function<void(XEvent&)> handler)
{
    const quint64 key = m_nextKey++;
    m_handlers.emplace(key, std::move(handler));
    return key;
}

void X11Connection::removeHandler(quint64 key)
{
    m_handlers.erase(key);
}

void X11Connection::processEvents()
{
    Display* dpy = display();
    m_drainPending = false;
    if (!dpy) {
        return;
    }
    if (connectionBroken(dpy)) {
        // The socket stays readable once the server has gone.
        if (m_notifier) {
            m_notifier->setEnabled(false);
        }
        return;
    }
    ++m_processing;
    const Atom clock = atom(kClockProperty);
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == PropertyNotify && event.xproperty.window == m_window && event.xproperty.atom == clock) {
            m_lastServerTime = event.xproperty.time;
            continue;
        }
        if (m_xfixesEventBase >= 0 && event.type == m_xfixesEventBase + XFixesSelectionNotify) {
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            if (notify.selection == m_compositorSelection) {
                m_compositor = notify.subtype == XFixesSetSelectionOwnerNotify && notify.owner != None;
                continue;
            }
        }
        const auto handlers = m_handlers;
        for (const auto& [key, handler] : handlers) {
            if (m_handlers.contains(key)) {
                handler(event);
            }
        }
    }
    --m_processing;
}

void X11Connection::drainSoon()
{
    Display* dpy = m_display.get();
    if (!dpy || m_processing > 0 || m_drainPending || !m_notifier || XQLength(dpy) == 0) {
        return;
    }
    m_drainPending = true;
    QTimer::singleShot(0, this, [this] { processEvents(); });
}

std::optional<unsigned long> X11Connection::serverTime()
{
    Display* dpy = display();
    if (!dpy) {
        return std::nullopt;
    }
    // Appending nothing to a property of ours still makes the server announce
    // the change, stamped with its current time.
    m_lastServerTime.reset();
    XChangeProperty(dpy, m_window, atom(kClockProperty), XA_STRING, 8, PropModeAppend, nullptr, 0);
    XSync(dpy, False);
    processEvents();
    return m_lastServerTime;
}

std::optional<QByteArray> X11Connection::property(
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
    unsigned char* raw = nullptr;
    const int status = XGetWindowProperty(
        dpy, window, property, 0, 1 << 20, False, type, &actualType, &actualFormat, &count, &remaining, &raw);
    const XData<unsigned char> data(raw);
    drainSoon();
    if (status != Success || !data || actualFormat != format) {
        return std::nullopt;
    }
    // Xlib hands 32-bit items as longs.
    const int itemSize = format == 32 ? int(sizeof(long)) : format / 8;
    return QByteArray(reinterpret_cast<const char*>(data.get()), int(count) * itemSize);
}

std::optional<unsigned long> X11Connection::activeWindow()
{
    const auto active = firstLong(property(root(), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32));
    if (!active || *active == 0) {
        return std::nullopt;
    }
    return static_cast<unsigned long>(*active);
}

std::optional<qint32> X11Connection::windowPid(unsigned long window)
{
    const auto pid = firstLong(property(window, atom("_NET_WM_PID"), XA_CARDINAL, 32));
    if (!pid || *pid <= 0) {
        return std::nullopt;
    }
    return qint32(*pid);
}

QList<unsigned long> X11Connection::windowsOf(qint32 pid)
{
    QList<unsigned long> windows;
    if (pid <= 0) {
        return windows;
    }
    if (const auto active = activeWindow(); active && windowPid(*active) == pid) {
        windows << *active;
    }
    const QByteArray listed = property(root(), atom("_NET_CLIENT_LIST"), XA_WINDOW, 32).value_or(QByteArray());
    const auto* ids = reinterpret_cast<const unsigned long*>(listed.constData());
    for (qsizetype i = 0; i < listed.size() / qsizetype(sizeof(long)); ++i) {
        if (!windows.contains(ids[i]) && windowPid(ids[i]) == pid) {
            windows << ids[i];
        }
    }
    return windows;
}

std::optional<std::pair<QString, QString>> X11Connection::windowClass(unsigned long window)
{
    Display* dpy = display();
    if (!dpy) {
        return std::nullopt;
    }
    XClassHint hint { nullptr, nullptr };
    const Status status = XGetClassHint(dpy, window, &hint);
    const XData<char> instanceName(hint.res_name);
    const XData<char> className(hint.res_class);
    drainSoon();
    if (!status) {
        return std::nullopt;
    }
    return std::pair { QString::fromLocal8Bit(instanceName ? instanceName.get() : ""),
        QString::fromLocal8Bit(className ? className.get() : "") };
}

std::optional<QString> X11Connection::windowText(unsigned long window, const char* name)
{
    auto bytes = property(window, atom(name), atom("UTF8_STRING"), 8);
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

std::optional<QString> X11Connection::windowTitle(unsigned long window)
{
    if (const auto name = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8)) {
        return QString::fromUtf8(*name);
    }
    Display* dpy = display();
    if (!dpy) {
        return std::nullopt;
    }
    XTextProperty text {};
    const Status status = XGetWMName(dpy, window, &text);
    const XData<unsigned char> value(text.value);
    drainSoon();
    if (!status || !value) {
        return std::nullopt;
    }
    char** rawList = nullptr;
    int count = 0;
    const int converted = Xutf8TextPropertyToTextList(dpy, &text, &rawList, &count);
    const StringList list(rawList);
    if (converted >= Success && list && count > 0) {
        return QString::fromUtf8(list.get()[0]);
    }
    // Plain STRING is Latin-1 by definition.
    return QString::fromLatin1(reinterpret_cast<const char*>(value.get()), int(text.nitems));
}

std::optional<std::pair<int, int>> X11Connection::windowOrigin(unsigned long window)
{
    Display* dpy = display();
    if (!dpy) {
        return std::nullopt;
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    const Bool translated = XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    drainSoon();
    if (!translated) {
        return std::nullopt;
    }
    return std::pair { x, y };
}

bool X11Connection::sameClient(unsigned long a, unsigned long b)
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

namespace
{
Display* qtDisplay()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}
} // namespace

bool displayOpens()
{
    return DisplayConnection(XOpenDisplay(nullptr)) != nullptr;
}

bool qtOnX11()
{
    return qtDisplay() != nullptr;
}

void takeInputWithin(unsigned long window, const std::optional<QRegion>& region)
{
    Display* display = qtDisplay();
    int eventBase = 0;
    int errorBase = 0;
    if (!display || window == 0 || !XFixesQueryExtension(display, &eventBase, &errorBase)) {
        return;
    }
    XserverRegion input = None;
    if (region) {
        std::vector<XRectangle> rectangles;
        rectangles.reserve(size_t(region->rectCount()));
        for (const QRect& rect : *region) {
            rectangles.push_back(XRectangle { static_cast<short>(rect.x()), static_cast<short>(rect.y()),
                static_cast<unsigned short>(rect.width()), static_cast<unsigned short>(rect.height()) });
        }
        input = XFixesCreateRegion(display, rectangles.data(), int(rectangles.size()));
    }
    XFixesSetWindowShapeRegion(display, window, ShapeInput, 0, 0, input);
    if (input != None) {
        XFixesDestroyRegion(display, input);
    }
    XFlush(display);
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

bool X11Connection::compositorRunning()
{
    display();
    return m_compositor;
}

bool compositorActive()
{
    if (!qtDisplay()) {
        return false;
    }
    return X11Connection::instance().compositorRunning();
}

} // namespace qelt::os::x11
