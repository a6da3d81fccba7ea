#pragma once

// Our own Xlib connection, separate from Qt's, for what we ask the X server
// and what it tells us as it happens: window properties (the window manager's
// active window, a window's process, class and title), changes of the active
// window, new owners of the PRIMARY selection, and the replies to our own
// selection requests. Events are read by a socket notifier on the main thread;
// events that a query read along the way are handled on the event loop's next
// turn. Atoms are asked of the server once. Opened on first use; absent
// without an X server.

#include "QeltPlatform/os/x11/X11Holders.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRegion>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>

typedef union _XEvent XEvent;

class QSocketNotifier;

namespace qelt::os::x11
{

class X11Connection final : public QObject
{
    Q_OBJECT
public:
    static X11Connection& instance();
    ~X11Connection() override;

    Display* display(); // nullptr when no X server can be reached
    unsigned long root();
    // An unmapped window of ours: target of selection requests and clock.
    unsigned long window();
    unsigned long atom(const char* name);

    // Handlers see every event read from the connection; returns a key.
    quint64 addHandler(std::function<void(XEvent&)> handler);
    void removeHandler(quint64 key);
    // Reads and dispatches every event that has arrived.
    void processEvents();

    // The server's time now, in its milliseconds (one round trip).
    std::optional<unsigned long> serverTime();

    // A window property of 8-bit or 32-bit items, the whole of it.
    std::optional<QByteArray> property(unsigned long window, unsigned long property, unsigned long type, int format);
    // The window that has the focus according to the window manager.
    std::optional<unsigned long> activeWindow();
    std::optional<qint32> windowPid(unsigned long window);
    // The windows the window manager lists (_NET_CLIENT_LIST) whose process
    // is `pid`, the active one first.
    QList<unsigned long> windowsOf(qint32 pid);
    // WM_CLASS: instance and class names.
    std::optional<std::pair<QString, QString>> windowClass(unsigned long window);
    // A UTF8_STRING property such as _GTK_APPLICATION_ID; nothing when unset or empty.
    std::optional<QString> windowText(unsigned long window, const char* name);
    // _NET_WM_NAME, else WM_NAME.
    std::optional<QString> windowTitle(unsigned long window);
    // The window's top-left corner in root (screen) coordinates.
    std::optional<std::pair<int, int>> windowOrigin(unsigned long window);
    // Two windows belong to one client connection (one application).
    bool sameClient(unsigned long a, unsigned long b);

    // Whether a compositing manager runs: asked once when the connection
    // opens, then kept by the server's notices of its selection changing
    // hands (no round trip per question).
    bool compositorRunning();

    int xfixesEventBase() const
    {
        return m_xfixesEventBase;
    }

private:
    X11Connection() = default;
    void open();
    // A query may have read events into Xlib's queue, where the socket
    // notifier never sees them: they are handled on the next turn.
    void drainSoon();

    DisplayConnection m_display;
    bool m_tried = false;
    unsigned long m_window = 0;
    int m_xfixesEventBase = -1;
    QSocketNotifier* m_notifier = nullptr;
    int m_processing = 0; // depth of processEvents
    bool m_drainPending = false;
    std::optional<unsigned long> m_lastServerTime;
    unsigned long m_compositorSelection = 0;
    bool m_compositor = false;
    QHash<QByteArray, unsigned long> m_atoms;
    std::map<quint64, std::function<void(XEvent&)>> m_handlers;
    quint64 m_nextKey = 1;
};

// Whether the X server that DISPLAY names takes a connection: one of our own,
// closed at once. Asked before the application object exists, as Qt's X11
// platform ends the process when it cannot connect.
bool displayOpens();
// Whether Qt draws on an X server (not offscreen or another platform).
bool qtOnX11();
// Whether a compositing manager runs on Qt's X server, so that translucent
// windows show what is below them; without one their transparent pixels are
// black. False when Qt is not on X11. Main thread only.
bool compositorActive();
// Lets a window of Qt's take the pointer within `region` (in the window's
// own pixels) and nowhere else: the pointer passes through the rest to the
// window below. Without a region its input region goes back to the server's
// default, the window's whole outline (its mask, if it has one), which follows
// every later size and mask. Qt gives a window that stops being transparent
// for input a region of the size the window has at that moment, and never
// changes it when the window grows. Sent on Qt's own connection, after
// whatever Qt sent before. Off X it does nothing.
void takeInputWithin(unsigned long window, const std::optional<QRegion>& region);
// The keysym of a key's first symbol in the first group of Qt's X server, the
// one the global grabs look keys up by; none off X or for a key without one.
std::optional<unsigned long> unshiftedKeysym(unsigned int keycode);

} // namespace qelt::os::x11
