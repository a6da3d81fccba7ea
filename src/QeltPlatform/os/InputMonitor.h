#pragma once

// Global input as the triggers see it: mouse buttons, keys and modifier
// changes anywhere on the desktop, each event with the modifier flags held at
// the time and, for what the system posted itself, the synthetic marker in
// its user-data. A global monitor sees the events aimed at other
// applications; a local monitor those aimed at our own windows, so that a
// click on the capsule is never taken for a click elsewhere.

#include "QeltPlatform/os/Keys.h"
#include "QeltPlatform/os/ServerTime.h"

#include <QPointF>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace qelt::os
{

// One bit per event type, numbered as the stored and documented masks number
// them (bit 1 left mouse down, bit 10 key down, …).
using EventMask = quint64;

namespace EventMasks
{
inline constexpr EventMask leftMouseDown = EventMask(1) << 1;
inline constexpr EventMask leftMouseUp = EventMask(1) << 2;
inline constexpr EventMask rightMouseDown = EventMask(1) << 3;
inline constexpr EventMask mouseMoved = EventMask(1) << 5;
inline constexpr EventMask keyDown = EventMask(1) << 10;
inline constexpr EventMask keyUp = EventMask(1) << 11;
inline constexpr EventMask flagsChanged = EventMask(1) << 12;
inline constexpr EventMask scrollWheel = EventMask(1) << 22;
inline constexpr EventMask otherMouseDown = EventMask(1) << 25;
} // namespace EventMasks

// The mask bit of an event type.
EventMask maskOf(EventType type);

// Modifier flags as events carry them: the device-independent bits of the
// stored format, so that masks such as 0xFFFE0000 mean the same everywhere.
namespace ModifierFlags
{
inline constexpr quint64 capsLock = 0x10000;
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000; // Alt
inline constexpr quint64 command = 0x100000; // Super
// Every device-independent flag except Caps Lock.
inline constexpr quint64 withoutCapsLock = 0xFFFE0000;
} // namespace ModifierFlags

using MonitorToken = quint64;
using InputHandler = std::function<void(const InputEvent&)>;

class InputMonitor
{
public:
    virtual ~InputMonitor() = default;

    // Installs a handler for the events of the mask that are aimed at other
    // applications. Handlers run on the main thread, one event at a time. No
    // token when the platform cannot watch global input.
    virtual std::optional<MonitorToken> addGlobalMonitor(EventMask mask, InputHandler handler) = 0;
    // The same for the events aimed at our own windows.
    virtual std::optional<MonitorToken> addLocalMonitor(EventMask mask, InputHandler handler) = 0;
    // Removes a monitor; an unknown or removed token is ignored. A monitor
    // removed while an event is being delivered sees no further events.
    virtual void removeMonitor(MonitorToken token) = 0;

    // The pointer's position now, in global points with y growing upwards.
    virtual QPointF mouseLocation() const = 0;

    // The display server's clock now; nothing without a server. A round trip
    // to it.
    virtual std::optional<ServerTime> serverNow() = 0;
    // Whether the user pressed a key or a mouse button that another
    // application may have taken, after `after` and not after `upTo`, by the
    // server's clock: a modifier alone, the wheel, our shortcuts, the keys we
    // post and what is aimed at our own windows aside. The input that has
    // reached the desktop is read first.
    virtual bool userPressedBetween(ServerTime after, ServerTime upTo) = 0;
};

// The user's latest presses by the server's clock, as a backend keeps them
// for userPressedBetween: the last few hundred, and before the oldest of
// those, where some were let go, every time counts as pressed.
class PressLog
{
public:
    void add(ServerTime at);
    bool between(ServerTime after, ServerTime upTo) const;

private:
    std::deque<ServerTime> m_presses;
    bool m_dropped = false;
};

// The monitors a backend keeps: each delivered event reaches every monitor of
// its side (global or local) whose mask takes it, in the order they were
// added. A handler may add or remove monitors, its own included; one removed
// during a delivery sees nothing more of it.
class MonitorList
{
public:
    MonitorToken add(EventMask mask, bool local, InputHandler handler);
    void remove(MonitorToken token);
    void deliver(const InputEvent& event, bool local);
    bool empty() const
    {
        return m_monitors.empty();
    }
    int size() const
    {
        return int(m_monitors.size());
    }

private:
    struct Entry {
        EventMask mask;
        bool local;
        InputHandler handler;
    };
    std::map<MonitorToken, Entry> m_monitors;
    MonitorToken m_nextToken = 1;
};

} // namespace qelt::os
