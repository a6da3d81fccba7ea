#pragma once

// Global input on X11, through connections of our own read by socket
// notifiers on the main thread: XInput2 raw events of every master device for
// buttons and keys (they arrive whichever application has the pointer or the
// keyboard, grabs included) and XTest for the keys we post ourselves on one,
// passive key grabs for the shortcuts on the other.
//
// Raw events carry neither position nor modifier state: the pointer is
// queried when an event is handled, and the modifier flags are kept from the
// presses and releases of the modifier keys themselves. Our own posts are
// told apart by the connection: they are sent between two property changes
// on a window of ours, whose notifications come back around the raw events
// the posts produced, and each is matched against the list of what we sent
// (PostedKeys), however late it is read.
// Other XTest clients (xdotool, VNC servers, on-screen keyboards) share the
// XTest device with us, so the device alone would hide real input.

#include "QeltPlatform/os/HotkeyService.h"
#include "QeltPlatform/os/InputMonitor.h"
#include "QeltPlatform/os/PostedKeys.h"
#include "QeltPlatform/os/x11/X11Holders.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>

class QSocketNotifier;
typedef union _XEvent XEvent;

namespace qelt::os::x11
{

class X11Input final : public InputMonitor, public HotkeyService
{
public:
    X11Input();
    ~X11Input() override;
    X11Input(const X11Input&) = delete;
    X11Input& operator=(const X11Input&) = delete;

    std::optional<MonitorToken> addGlobalMonitor(EventMask mask, InputHandler handler) override;
    std::optional<MonitorToken> addLocalMonitor(EventMask mask, InputHandler handler) override;
    void removeMonitor(MonitorToken token) override;
    QPointF mouseLocation() const override;
    std::optional<ServerTime> serverNow() override;
    bool userPressedBetween(ServerTime after, ServerTime upTo) override;

    [[nodiscard]] std::expected<void, qint32> registerHotkey(quint32 id, quint32 keyCode, quint32 modifiers) override;
    void unregisterHotkey(quint32 id) override;

    // Posts key presses and releases (X keycode, pressed) through XTest,
    // marked as ours. False when there is no connection.
    bool postKeys(std::span<const std::pair<unsigned int, bool>> keys);

    // Reads and handles every event that has arrived.
    void processEvents();
    // Reads and handles every event the server has sent until now, those
    // still on their way included (a round trip); nothing while an event is
    // being handled, whose handling the rest follows.
    void catchUp();

    // The connection, opened on first use; nullptr without an X server.
    Display* display() const;

private:
    struct Hotkey {
        unsigned int keycode;
        unsigned int mask;
        bool down = false; // a press was reported, its release not yet
        bool grabbed = false; // the grab saw the key go down, not yet up
    };

    bool open() const;
    void drainSoon() const;
    void handle(XEvent& event);
    void handleRaw(int type, const void* raw);
    void handleRawKey(unsigned int keycode, bool pressed, bool ours, unsigned long time);
    void handleRawButton(unsigned int button, bool pressed, unsigned long time);
    // Whether the key, with the modifiers held now, is one of our shortcuts.
    bool isHotkey(unsigned int keycode) const;
    void handleGrabbedKey(unsigned int keycode, unsigned int state, bool pressed);
    void releaseHotkeys(unsigned int keycode);
    bool takePosted(unsigned int keycode, bool pressed, int sourceId);
    void refreshKeyboardMapping();
    // `topLevel` gets the root's child that shows at the pointer (an XID).
    std::optional<QPointF> queryPointer(unsigned int* mask = nullptr, unsigned long* topLevel = nullptr) const;
    QPointF toGlobal(int rootX, int rootY) const;
    bool pointerOverOurWindow(unsigned long topLevel) const;
    bool keyboardFocusIsOurs() const;
    std::optional<qint32> grab(unsigned int keycode, unsigned int mask);
    void ungrab(unsigned int keycode, unsigned int mask);

    // Opened lazily from const accessors too; hence mutable.
    mutable DisplayConnection m_connection;
    mutable Display* m_display = nullptr; // m_connection's
    mutable bool m_tried = false;
    mutable std::unique_ptr<QSocketNotifier> m_notifier;
    mutable DisplayConnection m_grabConnection;
    mutable Display* m_grabDisplay = nullptr; // m_grabConnection's
    mutable std::unique_ptr<QSocketNotifier> m_grabNotifier;
    mutable int m_xiOpcode = -1;
    mutable unsigned long m_root = 0;
    mutable unsigned long m_window = 0;
    mutable unsigned long m_beginAtom = 0;
    mutable unsigned long m_endAtom = 0;
    mutable std::set<int> m_xtestDevices;
    mutable unsigned int m_numLockMask = 0;
    mutable bool m_drainPending = false;
    int m_processing = 0;

    MonitorList m_monitors;
    PressLog m_userPresses;
    std::map<quint32, Hotkey> m_hotkeys;

    std::map<unsigned int, quint64> m_heldModifiers; // keycode → flag
    std::set<unsigned int> m_keysDown;
    PostedKeys m_posted;

    unsigned long m_lastLeftPressTime = 0;
    QPointF m_lastLeftPressAt;
    int m_clickCount = 0;
};

} // namespace qelt::os::x11
