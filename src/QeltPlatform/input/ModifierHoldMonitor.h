#pragma once

// Notices that one modifier key (Ctrl, Alt or Super) is held down alone for a
// threshold time and reports it twice: once the threshold has passed, and
// when the key is let go afterwards. Any change of the held modifiers, mouse
// button or key press before the threshold disarms the countdown, so a
// chord such as Ctrl+C never counts as a hold.

#include "QeltCore/time/Clock.h"
#include "QeltPlatform/input/ModifierKey.h"
#include "QeltPlatform/os/InputMonitor.h"

#include <QList>

#include <functional>
#include <optional>

namespace qelt
{

class ModifierHoldMonitor
{
public:
    // Ctrl, Alt or Super, stored by the raw texts of ModifierKey.
    using Key = ModifierKey;
    static quint64 modifierFlag(Key key);

    // Disarmed by any mouse button or key going down.
    static constexpr os::EventMask interruptingEvents = os::EventMasks::leftMouseDown | os::EventMasks::rightMouseDown
        | os::EventMasks::keyDown | os::EventMasks::otherMouseDown;

    ModifierHoldMonitor() = default;
    ~ModifierHoldMonitor();
    ModifierHoldMonitor(const ModifierHoldMonitor&) = delete;
    ModifierHoldMonitor& operator=(const ModifierHoldMonitor&) = delete;

    std::function<void()> onTrigger;
    std::function<void()> onRelease;

    bool isRunning() const
    {
        return !m_monitors.isEmpty();
    }
    // Watches the key from scratch: whatever ran before is stopped first.
    void start(Key key, Duration threshold = std::chrono::milliseconds(500));
    // Stops watching; a hold past its threshold is never reported released.
    void stop();
    // Drops a running countdown; a hold already reported stays reported.
    void cancelArming();

private:
    void handleFlags(const os::InputEvent& event);
    void arm();

    QList<os::MonitorToken> m_monitors;
    std::optional<Key> m_key;
    Duration m_threshold = std::chrono::milliseconds(500);
    std::optional<Timer> m_arming;
    bool m_triggered = false;
};

} // namespace qelt
