#include "QeltPlatform/os/InputMonitor.h"

#include <algorithm>
#include <vector>

namespace qelt::os
{

EventMask maskOf(EventType type)
{
    switch (type) {
    case EventType::leftMouseDown:
        return EventMasks::leftMouseDown;
    case EventType::leftMouseUp:
        return EventMasks::leftMouseUp;
    case EventType::rightMouseDown:
        return EventMasks::rightMouseDown;
    case EventType::otherMouseDown:
        return EventMasks::otherMouseDown;
    case EventType::keyDown:
        return EventMasks::keyDown;
    case EventType::keyUp:
        return EventMasks::keyUp;
    case EventType::flagsChanged:
        return EventMasks::flagsChanged;
    case EventType::scrollWheel:
        return EventMasks::scrollWheel;
    case EventType::mouseMoved:
        return EventMasks::mouseMoved;
    }
    return 0;
}

MonitorToken MonitorList::add(EventMask mask, bool local, InputHandler handler)
{
    const MonitorToken token = m_nextToken++;
    m_monitors.emplace(token, Entry { mask, local, std::move(handler) });
    return token;
}

void MonitorList::remove(MonitorToken token)
{
    m_monitors.erase(token);
}

void MonitorList::deliver(const InputEvent& event, bool local)
{
    const EventMask bit = maskOf(event.type);
    std::vector<MonitorToken> due;
    for (const auto& [token, entry] : m_monitors) {
        if (entry.local == local && (entry.mask & bit)) {
            due.push_back(token);
        }
    }
    for (MonitorToken token : due) {
        auto found = m_monitors.find(token);
        if (found == m_monitors.end()) {
            continue;
        }
        // A copy: the handler may remove its own monitor.
        const InputHandler handler = found->second.handler;
        handler(event);
    }
}

namespace
{
// Enough for the minutes a typed key may wait for its answer.
constexpr std::size_t kPressesKept = 512;
} // namespace

void PressLog::add(ServerTime at)
{
    m_presses.push_back(at);
    if (m_presses.size() > kPressesKept) {
        m_presses.pop_front();
        m_dropped = true;
    }
}

bool PressLog::between(ServerTime after, ServerTime upTo) const
{
    if (m_dropped && (m_presses.empty() || after.before(m_presses.front()))) {
        return true;
    }
    return std::any_of(m_presses.begin(), m_presses.end(),
        [&](ServerTime press) { return after.before(press) && !upTo.before(press); });
}

} // namespace qelt::os
