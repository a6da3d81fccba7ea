#pragma once

// Scripted global input for tests: the test moves the pointer, presses
// buttons and keys, and each event reaches the monitors whose masks take it,
// global ones for events aimed at other applications and local ones for
// events aimed at ours. Modifier keys keep a held set, so a flags-changed
// event carries every modifier held at that moment. Events run on the
// caller's stack at the simulated clock's current time; the keys the system
// posts itself come back as the desktop hands them back (postMarkedChord).

#include "QeltCore/time/Clock.h"
#include "QeltPlatform/os/InputMonitor.h"
#include "QeltPlatform/os/KeyCodes.h"
#include "QeltPlatform/os/PostedKeys.h"
#include "QeltPlatform/os/sim/SimClock.h"

#include <deque>

namespace qelt::os::sim
{

class SimInput final : public InputMonitor
{
public:
    explicit SimInput(SimClock& clock)
        : m_clock(clock)
    {
    }

    std::optional<MonitorToken> addGlobalMonitor(EventMask mask, InputHandler handler) override;
    std::optional<MonitorToken> addLocalMonitor(EventMask mask, InputHandler handler) override;
    void removeMonitor(MonitorToken token) override;
    QPointF mouseLocation() const override
    {
        return m_location;
    }
    std::optional<ServerTime> serverNow() override
    {
        return SimClock::serverTime(m_clock.now());
    }
    // The presses injected at other applications (keys and buttons, not the
    // system's own posts).
    bool userPressedBetween(ServerTime after, ServerTime upTo) override
    {
        return m_userPresses.between(after, upTo);
    }

    // Where the events are aimed: at another application, or at our windows.
    enum class Target {
        other,
        ours,
    };

    // Delivers one event as it stands.
    void inject(const InputEvent& event, Target target = Target::other);

    void moveMouse(QPointF location)
    {
        m_location = location;
    }
    // Left button press and release at a point; the release carries the
    // click count the window system would give it.
    void leftMouseDown(QPointF at, Target target = Target::other);
    void leftMouseUp(QPointF at, int clickCount = 1, Target target = Target::other);
    void rightMouseDown(Target target = Target::other);
    void otherMouseDown(Target target = Target::other);
    void scroll(Target target = Target::other);
    // A key typed (down and up) with the held modifiers, unmarked.
    void typeKey(quint16 keyCode, Target target = Target::other);
    // The same key, arrived at the desktop but handed to the monitors only
    // when the event loop gets to it (the clock's next run) or when the
    // system catches up on its input before it posts keys of its own.
    void typeKeyArriving(quint16 keyCode);
    // Hands every event that has arrived to the monitors.
    void catchUp();
    // A modifier key pressed or released (its flag, ModifierFlags::…): one
    // flags-changed event with the whole held set.
    void pressModifier(quint64 flag, Target target = Target::other);
    void releaseModifier(quint64 flag, Target target = Target::other);
    quint64 heldModifiers() const
    {
        return m_held;
    }
    // Caps Lock's state travels in the flags without being held.
    void setCapsLock(bool on);

    // Events posted by the system itself (our chords), aimed at the front
    // application: Control and the key, pressed and released. They come back
    // between the two notices of their post and are told ours as on the
    // desktop, `postsComeBackAfter` later (a busy machine hands them back
    // late); at once by default.
    void postMarkedChord(quint16 keyCode);
    Duration postsComeBackAfter {};

    // False: the platform refuses every new monitor.
    bool acceptsMonitors = true;
    int installedCount() const
    {
        return m_monitors.size();
    }

private:
    std::optional<MonitorToken> add(EventMask mask, bool local, InputHandler handler);
    InputEvent event(EventType type, quint16 keyCode = KeyCodes::unknown) const;

    SimClock& m_clock;
    MonitorList m_monitors;
    PressLog m_userPresses;
    std::deque<InputEvent> m_arrived;
    PostedKeys m_posted;
    QPointF m_location;
    quint64 m_held = 0;
    bool m_capsLock = false;
};

} // namespace qelt::os::sim
