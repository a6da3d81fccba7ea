#pragma once

// Notices a double tap of one modifier key: two clean presses of the key
// alone, the second within a window after the first, reported when the key
// is let go after the second press. A tap counts only when the key goes down
// while no other modifier is held; anything typed or clicked in between
// breaks the pair. What the system types itself is ignored.

#include "QeltCore/time/Clock.h"
#include "QeltPlatform/input/ModifierHoldMonitor.h"

#include <QList>

#include <array>
#include <functional>
#include <optional>

namespace qelt
{

class ModifierTapMonitor
{
public:
    using Key = ModifierHoldMonitor::Key;
    // The keys offered for the double tap.
    static constexpr std::array<Key, 2> supportedKeys { Key::control, Key::command };

    ModifierTapMonitor() = default;
    ~ModifierTapMonitor();
    ModifierTapMonitor(const ModifierTapMonitor&) = delete;
    ModifierTapMonitor& operator=(const ModifierTapMonitor&) = delete;

    std::function<void()> onTrigger;

    bool isRunning() const
    {
        return !m_monitors.isEmpty();
    }
    // Watches the key from scratch with the window between the two presses.
    void start(Key key, Duration window = std::chrono::milliseconds(300));
    void stop();
    // Forgets a first tap or a second press waiting for its release.
    void cancelPending();

private:
    void removeMonitors();
    void handleFlags(const os::InputEvent& event);
    void reset(const os::InputEvent& event);

    QList<os::MonitorToken> m_monitors;
    std::optional<Key> m_key;
    Duration m_window = std::chrono::milliseconds(300);
    std::optional<TimePoint> m_lastTap;
    quint64 m_previousFlags = 0;
    bool m_awaitingRelease = false;
};

} // namespace qelt
