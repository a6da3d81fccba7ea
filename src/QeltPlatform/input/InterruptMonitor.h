#pragma once

// Notices, once, that the user has started doing something else: a left or
// right click or a key press in another application. The rewrite of the
// focused field arms it once the field is captured and cancels its run when it
// fires. What the system types itself (the paste of the write-back) does not
// count.

#include "QeltPlatform/os/InputMonitor.h"

#include <QList>

#include <functional>

namespace qelt
{

class InterruptMonitor
{
public:
    static constexpr os::EventMask watchedEvents
        = os::EventMasks::leftMouseDown | os::EventMasks::rightMouseDown | os::EventMasks::keyDown;

    InterruptMonitor() = default;
    ~InterruptMonitor();
    InterruptMonitor(const InterruptMonitor&) = delete;
    InterruptMonitor& operator=(const InterruptMonitor&) = delete;

    // Arms the monitor; whatever was armed before is disarmed first. The
    // callback runs at most once, after the monitor has disarmed itself.
    void start(std::function<void()> onInterrupt);
    void stop();
    bool isActive() const
    {
        return !m_monitors.isEmpty();
    }

private:
    void handle(const os::InputEvent& event);

    QList<os::MonitorToken> m_monitors;
    std::function<void()> m_onInterrupt;
};

} // namespace qelt
