#include "QeltPlatform/os/x11/X11Input.h"

#include "QeltPlatform/os/KeyCodes.h"
#include "QeltPlatform/os/x11/X11Connection.h"
#include "QeltPlatform/os/x11/X11KeyMap.h"
#include "QeltPlatform/os/x11/X11ServerLoss.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qelt::os::x11
{

namespace
{
// Errors on this connection fail the request that caused them; Xlib's
// default handler would end the process. The grabs' own errors come back to
// the grab as replies instead: the handler is process-wide, and sees the other
// connections' errors (the accessibility thread's, when a window vanishes).
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

QGuiApplication* guiApp()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}
} // namespace

X11Input::X11Input() = default;

X11Input::~X11Input()
{
    m_notifier.reset();
    m_grabNotifier.reset();
    if (m_display && m_window) {
        XDestroyWindow(m_display, m_window);
    }
}

Display* X11Input::display() const
{
    open();
    return m_display;
}

bool X11Input::open() const
{
    if (m_tried) {
        return m_display != nullptr;
    }
    m_tried = true;
    DisplayConnection connection(XOpenDisplay(nullptr));
    Display* dpy = connection.get();
    if (!dpy) {
        return false;
    }
    surviveServerLoss(dpy);
    int event = 0, error = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(dpy, "XInputExtension", &m_xiOpcode, &event, &error)
        || XIQueryVersion(dpy, &major, &minor) != Success) {
        return false;
    }
    m_connection = std::move(connection);
    m_display = dpy;
    auto* self = const_cast<X11Input*>(this);
    XSetErrorHandler(ignoreErrors);
    m_root = DefaultRootWindow(dpy);

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask { XIAllMasterDevices, int(sizeof(bits)), bits };
    XISelectEvents(dpy, m_root, &mask, 1);

    int count = 0;
    if (const Owned<XIDeviceInfo, XIFreeDeviceInfo> devices(XIQueryDevice(dpy, XIAllDevices, &count)); devices) {
        for (int i = 0; i < count; ++i) {
            if (devices.get()[i].name && std::strstr(devices.get()[i].name, "XTEST")) {
                m_xtestDevices.insert(devices.get()[i].deviceid);
            }
        }
    }

    // Shortcuts are grabbed by a second client: raw events of the keys reach
    // the client that holds the grab in full only when it has not selected
    // them itself.
    m_grabConnection.reset(XOpenDisplay(nullptr));
    m_grabDisplay = m_grabConnection.get();
    if (m_grabDisplay) {
        surviveServerLoss(m_grabDisplay);
        // Holding a shortcut's key gives presses without releases in between,
        // so a release is a real one.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(m_grabDisplay, True, &supported);
    }

    m_window = XCreateSimpleWindow(dpy, m_root, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(dpy, m_window, PropertyChangeMask);
    m_beginAtom = XInternAtom(dpy, "_QELT_POST_BEGIN", False);
    m_endAtom = XInternAtom(dpy, "_QELT_POST_END", False);
    self->refreshKeyboardMapping();
    XFlush(dpy);

    if (QCoreApplication::instance()) {
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(dpy), QSocketNotifier::Read);
        QObject::connect(
            m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [self] { self->processEvents(); });
    }
    return true;
}

void X11Input::refreshKeyboardMapping()
{
    m_numLockMask = 0;
    const KeyCode numLock = XKeysymToKeycode(m_display, XK_Num_Lock);
    if (const Owned<XModifierKeymap, XFreeModifiermap> map(XGetModifierMapping(m_display)); map) {
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                if (numLock != 0 && map->modifiermap[modifier * map->max_keypermod + k] == numLock) {
                    m_numLockMask = 1u << modifier;
                }
            }
        }
    }
}

// ---- monitors ---------------------------------------------------------------

std::optional<MonitorToken> X11Input::addGlobalMonitor(EventMask mask, InputHandler handler)
{
    if (!open()) {
        return std::nullopt;
    }
    return m_monitors.add(mask, false, std::move(handler));
}

std::optional<MonitorToken> X11Input::addLocalMonitor(EventMask mask, InputHandler handler)
{
    if (!open()) {
        return std::nullopt;
    }
    return m_monitors.add(mask, true, std::move(handler));
}

void X11Input::removeMonitor(MonitorToken token)
{
    m_monitors.remove(token);
}

std::optional<QPointF> X11Input::queryPointer(unsigned int* mask, unsigned long* topLevel) const
{
    if (!open()) {
        return std::nullopt;
    }
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int state = 0;
    if (!XQueryPointer(m_display, m_root, &root, &child, &rootX, &rootY, &winX, &winY, &state)) {
        return std::nullopt;
    }
    drainSoon();
    if (mask) {
        *mask = state;
    }
    if (topLevel) {
        *topLevel = child;
    }
    return QPointF(rootX, rootY);
}

QPointF X11Input::mouseLocation() const
{
    const auto pixel = queryPointer();
    return pixel ? toGlobal(int(pixel->x()), int(pixel->y())) : QPointF();
}

QPointF X11Input::toGlobal(int rootX, int rootY) const
{
    // Global points grow upwards from the bottom of the primary screen.
    if (auto* app = guiApp(); app && QGuiApplication::primaryScreen()) {
        const QScreen* primary = QGuiApplication::primaryScreen();
        const qreal ratio = primary->devicePixelRatio();
        const QRect frame = primary->geometry();
        return QPointF(rootX / ratio, frame.y() + frame.height() - rootY / ratio);
    }
    return QPointF(rootX, DisplayHeight(m_display, DefaultScreen(m_display)) - rootY);
}

bool X11Input::pointerOverOurWindow(unsigned long topLevel) const
{
    // The server names the root's child that shows at the pointer, stacking
    // order and input shapes considered: one of ours (or the frame the window
    // manager put round one of ours) only when nothing else lies above it
    // there. An area of our window that another application's window covers
    // is that application's.
    if (!guiApp() || topLevel == None) {
        return false;
    }
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->handle() || !window->isVisible() || (window->flags() & Qt::WindowTransparentForInput)) {
            continue;
        }
        Window current = Window(window->winId());
        // Up to the root's child: the window itself or its frame.
        for (int depth = 0; depth < 8 && current != None; ++depth) {
            if (current == topLevel) {
                return true;
            }
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(m_display, current, &root, &parent, &children, &count)) {
                break;
            }
            if (children) {
                XFree(children);
            }
            if (parent == root) {
                break;
            }
            current = parent;
        }
    }
    return false;
}

bool X11Input::keyboardFocusIsOurs() const
{
    // Asked of the server at each key: the toolkit learns of a focus change
    // only after the fact, and a closed panel may still count as focused.
    if (!guiApp()) {
        return false;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    if (focus == None || focus == PointerRoot) {
        return false;
    }
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() && window->isVisible() && window->winId() == focus) {
            return true;
        }
    }
    return false;
}

// ---- events -----------------------------------------------------------------

void X11Input::processEvents()
{
    m_drainPending = false;
    ++m_processing;
    for (Display* dpy : { m_display, m_grabDisplay }) {
        while (dpy && !connectionBroken(dpy) && XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            handle(event);
        }
    }
    --m_processing;
    // The socket stays readable once the server has gone.
    if (m_notifier && connectionBroken(m_display)) {
        m_notifier->setEnabled(false);
    }
}

std::optional<ServerTime> X11Input::serverNow()
{
    const auto now = X11Connection::instance().serverTime();
    return now ? std::optional(ServerTime { quint32(*now) }) : std::nullopt;
}

bool X11Input::userPressedBetween(ServerTime after, ServerTime upTo)
{
    catchUp();
    return m_userPresses.between(after, upTo);
}

void X11Input::catchUp()
{
    if (!open() || m_processing > 0 || connectionBroken(m_display)) {
        return;
    }
    // The server sends the events it made before it answers the round trip.
    XSync(m_display, False);
    processEvents();
}

void X11Input::drainSoon() const
{
    // Any Xlib call that talks to the server (a flush included) may read
    // events that have arrived into Xlib's own queue, and the socket notifier
    // never fires for them. Outside the reading loop, every such call is
    // followed by a read on the event loop's next turn.
    if (m_processing > 0 || m_drainPending || !m_notifier) {
        return;
    }
    m_drainPending = true;
    auto* self = const_cast<X11Input*>(this);
    QTimer::singleShot(0, m_notifier.get(), [self] { self->processEvents(); });
}

void X11Input::handle(XEvent& event)
{
    switch (event.type) {
    case GenericEvent: {
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->extension == m_xiOpcode && XGetEventData(m_display, cookie)) {
            handleRaw(cookie->evtype, cookie->data);
            XFreeEventData(m_display, cookie);
        }
        break;
    }
    case PropertyNotify:
        if (event.xproperty.window == m_window) {
            if (event.xproperty.atom == m_beginAtom) {
                m_posted.begins();
            } else if (event.xproperty.atom == m_endAtom) {
                m_posted.ends();
            }
        }
        break;
    case KeyPress:
    case KeyRelease:
        handleGrabbedKey(event.xkey.keycode, event.xkey.state, event.type == KeyPress);
        break;
    case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request == MappingModifier || event.xmapping.request == MappingKeyboard) {
            refreshKeyboardMapping();
        }
        break;
    default:
        break;
    }
}

bool X11Input::takePosted(unsigned int keycode, bool pressed, int sourceId)
{
    const bool fromXtest = m_xtestDevices.empty() || m_xtestDevices.contains(sourceId);
    return m_posted.take({ keycode, pressed }, fromXtest);
}

void X11Input::handleRaw(int type, const void* data)
{
    const auto* raw = static_cast<const XIRawEvent*>(data);
    switch (type) {
    case XI_RawKeyPress:
    case XI_RawKeyRelease: {
        const bool pressed = type == XI_RawKeyPress;
        const bool ours = takePosted(unsigned(raw->detail), pressed, raw->sourceid);
        handleRawKey(unsigned(raw->detail), pressed, ours, raw->time);
        break;
    }
    case XI_RawButtonPress:
    case XI_RawButtonRelease:
        handleRawButton(unsigned(raw->detail), type == XI_RawButtonPress, raw->time);
        break;
    default:
        break;
    }
}

void X11Input::handleRawKey(unsigned int keycode, bool pressed, bool ours, unsigned long time)
{
    if (!pressed) {
        // The grab's own release of a key whose modifier went up first can
        // stay behind until the next key event; the raw release comes at once.
        releaseHotkeys(keycode);
    }
    const KeySym keysym = XkbKeycodeToKeysym(m_display, KeyCode(keycode), 0, 0);
    if (X11KeyMap::isLockKeysym(keysym)) {
        return;
    }
    const quint64 flag = X11KeyMap::modifierFlagForKeysym(keysym);
    // A key of the user's that another application may take: a modifier
    // alone takes nothing, and our own shortcuts and windows take the rest.
    // The focus is asked of the server once a key.
    std::optional<bool> focusIsOurs;
    const auto ourFocus = [&] {
        if (!focusIsOurs) {
            focusIsOurs = keyboardFocusIsOurs();
        }
        return *focusIsOurs;
    };
    if (pressed && !ours && flag == 0 && !isHotkey(keycode) && !ourFocus()) {
        m_userPresses.add(ServerTime { quint32(time) });
    }
    const bool wasDown = m_keysDown.contains(keycode);
    if (pressed) {
        m_keysDown.insert(keycode);
    } else {
        m_keysDown.erase(keycode);
    }
    if (flag != 0) {
        // Modifiers report a change of the held set, never a repeat.
        if (pressed == wasDown) {
            return;
        }
        if (pressed) {
            m_heldModifiers[keycode] = flag;
        } else {
            m_heldModifiers.erase(keycode);
        }
    }
    if (m_monitors.empty()) {
        return;
    }
    quint64 flags = 0;
    for (const auto& [code, held] : m_heldModifiers) {
        flags |= held;
    }
    InputEvent event;
    event.type = flag != 0 ? EventType::flagsChanged : pressed ? EventType::keyDown : EventType::keyUp;
    event.keyCode = X11KeyMap::keyCodeForKeysym(keysym);
    event.modifierFlags = flags;
    event.userData = ours ? syntheticMarker : 0;
    event.clickCount = 0;
    m_monitors.deliver(event, ourFocus());
}

void X11Input::handleRawButton(unsigned int button, bool pressed, unsigned long time)
{
    EventType type;
    if (button == Button1) {
        type = pressed ? EventType::leftMouseDown : EventType::leftMouseUp;
    } else if (!pressed) {
        return;
    } else if (button == Button3) {
        type = EventType::rightMouseDown;
    } else if (button >= 4 && button <= 7) {
        type = EventType::scrollWheel;
    } else {
        type = EventType::otherMouseDown;
    }
    // A click another application may take: the wheel and our own windows
    // aside.
    const bool mayBeTaken = pressed && type != EventType::scrollWheel;
    if (!mayBeTaken && m_monitors.empty()) {
        return;
    }
    unsigned int state = 0;
    Window topLevel = None;
    const auto pixel = queryPointer(&state, &topLevel);
    if (!pixel) {
        return;
    }
    const bool local = pointerOverOurWindow(topLevel);
    if (mayBeTaken && !local) {
        m_userPresses.add(ServerTime { quint32(time) });
    }
    if (m_monitors.empty()) {
        return;
    }
    InputEvent event;
    event.type = type;
    event.location = toGlobal(int(pixel->x()), int(pixel->y()));
    event.userData = 0;
    quint64 flags = 0;
    for (const auto& [code, held] : m_heldModifiers) {
        flags |= held;
    }
    event.modifierFlags = flags;
    if (type == EventType::leftMouseDown || type == EventType::leftMouseUp) {
        // Raw events have no click count: count presses that follow each
        // other closely in time and place, as the toolkits do. A press that
        // ends as a drag starts no series.
        int interval = 400;
        qreal distance = 5;
        if (auto* app = guiApp()) {
            interval = app->styleHints()->mouseDoubleClickInterval();
            distance = app->styleHints()->mouseDoubleClickDistance();
        }
        const QPointF delta = event.location - m_lastLeftPressAt;
        const bool near = std::hypot(delta.x(), delta.y()) <= distance;
        if (type == EventType::leftMouseDown) {
            const bool continues = m_clickCount > 0 && time - m_lastLeftPressTime <= unsigned(interval) && near;
            m_clickCount = continues ? m_clickCount + 1 : 1;
            m_lastLeftPressTime = time;
            m_lastLeftPressAt = event.location;
        } else {
            event.clickCount = std::max(m_clickCount, 1);
            if (!near) {
                m_clickCount = 0;
            }
        }
    }
    if (type == EventType::leftMouseDown) {
        event.clickCount = m_clickCount;
    } else if (type != EventType::leftMouseUp) {
        event.clickCount = 1;
    }
    m_monitors.deliver(event, local);
}

// ---- posting ------------------------------------------------------------------

bool X11Input::postKeys(std::span<const std::pair<unsigned int, bool>> keys)
{
    if (!open()) {
        return false;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor)) {
        return false;
    }
    const long stamp = 0;
    XChangeProperty(m_display, m_window, m_beginAtom, XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&stamp), 1);
    std::vector<PostedKeys::Key> posted;
    for (const auto& [keycode, pressed] : keys) {
        posted.push_back({ keycode, pressed });
        XTestFakeKeyEvent(m_display, keycode, pressed ? True : False, CurrentTime);
    }
    m_posted.post(posted);
    XChangeProperty(m_display, m_window, m_endAtom, XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&stamp), 1);
    XFlush(m_display);
    drainSoon();
    return true;
}

// ---- hotkeys ------------------------------------------------------------------

std::optional<qint32> X11Input::grab(unsigned int keycode, unsigned int mask)
{
    // The four grabs (with and without Caps Lock and Num Lock) are checked
    // requests: each one's error is its own, whatever else fails meanwhile.
    xcb_connection_t* connection = XGetXCBConnection(m_grabDisplay);
    std::set<unsigned int> locks { 0, LockMask, m_numLockMask, LockMask | m_numLockMask };
    std::vector<xcb_void_cookie_t> grabs;
    for (unsigned int lock : locks) {
        grabs.push_back(xcb_grab_key_checked(connection, 0, xcb_window_t(m_root), quint16(mask | lock),
            xcb_keycode_t(keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    unsigned char code = 0;
    for (const xcb_void_cookie_t& cookie : grabs) {
        const Owned<xcb_generic_error_t, std::free> error(xcb_request_check(connection, cookie));
        if (error && code == 0) {
            code = error.get()->error_code;
        }
    }
    drainSoon();
    if (code == 0) {
        return std::nullopt;
    }
    ungrab(keycode, mask);
    return code == BadAccess ? HotkeyStatus::alreadyTaken : HotkeyStatus::invalidShortcut;
}

void X11Input::ungrab(unsigned int keycode, unsigned int mask)
{
    std::set<unsigned int> locks { 0, LockMask, m_numLockMask, LockMask | m_numLockMask };
    for (unsigned int lock : locks) {
        XUngrabKey(m_grabDisplay, int(keycode), mask | lock, m_root);
    }
    XFlush(m_grabDisplay);
    drainSoon();
}

std::expected<void, qint32> X11Input::registerHotkey(quint32 id, quint32 keyCode, quint32 modifiers)
{
    if (!open() || !m_grabDisplay) {
        return std::unexpected(HotkeyStatus::unavailable);
    }
    const auto keysym = X11KeyMap::keysymForKeyCode(keyCode);
    const KeyCode keycode = keysym ? XKeysymToKeycode(m_display, *keysym) : 0;
    drainSoon();
    if (keycode == 0) {
        return std::unexpected(HotkeyStatus::invalidShortcut);
    }
    const unsigned int mask = X11KeyMap::modifierMask(modifiers);
    bool alreadyGrabbed = false;
    for (const auto& [other, hotkey] : m_hotkeys) {
        alreadyGrabbed = alreadyGrabbed || (hotkey.keycode == keycode && hotkey.mask == mask);
    }
    if (!alreadyGrabbed) {
        if (const auto status = grab(keycode, mask)) {
            return std::unexpected(*status);
        }
    }
    m_hotkeys[id] = Hotkey { keycode, mask };
    return {};
}

void X11Input::unregisterHotkey(quint32 id)
{
    auto found = m_hotkeys.find(id);
    if (found == m_hotkeys.end() || !m_grabDisplay) {
        return;
    }
    const Hotkey hotkey = found->second;
    m_hotkeys.erase(found);
    for (const auto& [other, remaining] : m_hotkeys) {
        if (remaining.keycode == hotkey.keycode && remaining.mask == hotkey.mask) {
            return;
        }
    }
    ungrab(hotkey.keycode, hotkey.mask);
}

void X11Input::handleGrabbedKey(unsigned int keycode, unsigned int state, bool pressed)
{
    const unsigned int relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
    std::vector<quint32> ids;
    for (auto& [id, hotkey] : m_hotkeys) {
        if (hotkey.keycode != keycode) {
            continue;
        }
        // Auto-repeat gives presses without releases in between: only the
        // first press of the grab counts, even when the raw release of the
        // key has already been seen on the other connection.
        const bool repeat = pressed && hotkey.grabbed;
        hotkey.grabbed = pressed;
        if (pressed && !repeat && !hotkey.down && (state & relevant) == hotkey.mask) {
            hotkey.down = true;
            ids.push_back(id);
        }
    }
    for (quint32 id : ids) {
        if (onEvent) {
            onEvent(id, true);
        }
    }
    if (!pressed) {
        releaseHotkeys(keycode);
    }
}

bool X11Input::isHotkey(unsigned int keycode) const
{
    unsigned int held = 0;
    for (const auto& [code, flag] : m_heldModifiers) {
        held |= flag == ModifierFlags::shift ? ShiftMask
            : flag == ModifierFlags::control ? ControlMask
            : flag == ModifierFlags::option  ? Mod1Mask
            : flag == ModifierFlags::command ? Mod4Mask
                                             : 0;
    }
    return std::any_of(m_hotkeys.begin(), m_hotkeys.end(),
        [&](const auto& entry) { return entry.second.keycode == keycode && entry.second.mask == held; });
}

void X11Input::releaseHotkeys(unsigned int keycode)
{
    // Released even when its modifiers went first.
    std::vector<quint32> ids;
    for (auto& [id, hotkey] : m_hotkeys) {
        if (hotkey.keycode == keycode && hotkey.down) {
            hotkey.down = false;
            ids.push_back(id);
        }
    }
    for (quint32 id : ids) {
        if (onEvent) {
            onEvent(id, false);
        }
    }
}

} // namespace qelt::os::x11
