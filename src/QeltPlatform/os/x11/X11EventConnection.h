#pragma once

// Our own Xlib connection for what the desktop tells us as it happens: changes
// of the window manager's active window, new owners of the PRIMARY selection,
// and the replies to our own selection requests. Events are read by a socket
// notifier on the main thread, and also at every query, so that a caller sees
// what happened even while the event loop had no chance to run. Opened on
// first use; absent without an X server.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

class QSocketNotifier;

namespace qelt::os::x11
{

class X11EventConnection final : public QObject
{
    Q_OBJECT
public:
    static X11EventConnection& instance();
    ~X11EventConnection() override;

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
    std::optional<unsigned long> activeWindow();
    std::optional<qint32> windowPid(unsigned long window);
    // _NET_WM_NAME, else WM_NAME.
    std::optional<QString> windowTitle(unsigned long window);
    // Two windows belong to one client connection (one application).
    bool sameClient(unsigned long a, unsigned long b);

    int xfixesEventBase() const
    {
        return m_xfixesEventBase;
    }

private:
    X11EventConnection() = default;
    void open();

    Display* m_display = nullptr;
    bool m_tried = false;
    unsigned long m_window = 0;
    int m_xfixesEventBase = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::optional<unsigned long> m_lastServerTime;
    std::map<quint64, std::function<void(XEvent&)>> m_handlers;
    quint64 m_nextKey = 1;
};

} // namespace qelt::os::x11
