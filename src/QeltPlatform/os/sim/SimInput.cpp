#include "QeltPlatform/os/sim/SimInput.h"

#include "QeltPlatform/os/KeyCodes.h"
#include "QeltPlatform/os/sim/SimClock.h"

#include <vector>

namespace qelt::os::sim
{

std::optional<MonitorToken> SimInput::addGlobalMonitor(EventMask mask, InputHandler handler)
{
    return add(mask, false, std::move(handler));
}

std::optional<MonitorToken> SimInput::addLocalMonitor(EventMask mask, InputHandler handler)
{
    return add(mask, true, std::move(handler));
}

std::optional<MonitorToken> SimInput::add(EventMask mask, bool local, InputHandler handler)
{
    if (!acceptsMonitors) {
        return std::nullopt;
    }
    return m_monitors.add(mask, local, std::move(handler));
}

void SimInput::removeMonitor(MonitorToken token)
{
    m_monitors.remove(token);
}

void SimInput::inject(const InputEvent& event, Target target)
{
    const bool press = event.type == EventType::keyDown || event.type == EventType::leftMouseDown
        || event.type == EventType::rightMouseDown || event.type == EventType::otherMouseDown;
    if (press && event.userData != syntheticMarker && target == Target::other) {
        m_userPresses.add(SimClock::serverTime(m_clock.now()));
    }
    m_monitors.deliver(event, target == Target::ours);
}

InputEvent SimInput::event(EventType type, quint16 keyCode) const
{
    InputEvent e;
    e.type = type;
    e.location = m_location;
    e.keyCode = keyCode;
    e.modifierFlags = m_held | (m_capsLock ? ModifierFlags::capsLock : 0);
    e.userData = 0;
    return e;
}

void SimInput::leftMouseDown(QPointF at, Target target)
{
    m_location = at;
    auto e = event(EventType::leftMouseDown);
    e.clickCount = 1;
    inject(e, target);
}

void SimInput::leftMouseUp(QPointF at, int clickCount, Target target)
{
    m_location = at;
    auto e = event(EventType::leftMouseUp);
    e.clickCount = clickCount;
    inject(e, target);
}

void SimInput::rightMouseDown(Target target)
{
    inject(event(EventType::rightMouseDown), target);
}

void SimInput::otherMouseDown(Target target)
{
    inject(event(EventType::otherMouseDown), target);
}

void SimInput::scroll(Target target)
{
    inject(event(EventType::scrollWheel), target);
}

void SimInput::typeKey(quint16 keyCode, Target target)
{
    inject(event(EventType::keyDown, keyCode), target);
    inject(event(EventType::keyUp, keyCode), target);
}

void SimInput::typeKeyArriving(quint16 keyCode)
{
    m_arrived.push_back(event(EventType::keyDown, keyCode));
    m_arrived.push_back(event(EventType::keyUp, keyCode));
    m_clock.after(Duration::zero(), [this] { catchUp(); });
}

void SimInput::catchUp()
{
    while (!m_arrived.empty()) {
        const InputEvent arrived = m_arrived.front();
        m_arrived.pop_front();
        inject(arrived);
    }
}

void SimInput::pressModifier(quint64 flag, Target target)
{
    m_held |= flag;
    inject(event(EventType::flagsChanged), target);
}

void SimInput::releaseModifier(quint64 flag, Target target)
{
    m_held &= ~flag;
    inject(event(EventType::flagsChanged), target);
}

void SimInput::setCapsLock(bool on)
{
    m_capsLock = on;
    inject(event(EventType::flagsChanged));
}

void SimInput::postMarkedChord(quint16 keyCode)
{
    // The chord travels with Control alone, whatever the user holds. Control
    // is told apart from the keys by a code no key has.
    constexpr unsigned int controlCode = 0x10000;
    const std::vector<PostedKeys::Key> keys { { controlCode, true }, { keyCode, true }, { keyCode, false },
        { controlCode, false } };
    m_posted.post(keys);
    auto handBack = [this, keys] {
        m_posted.begins();
        for (const PostedKeys::Key& key : keys) {
            const bool control = key.code == controlCode;
            const EventType pressedOrReleased = key.pressed ? EventType::keyDown : EventType::keyUp;
            auto e = event(
                control ? EventType::flagsChanged : pressedOrReleased, control ? KeyCodes::unknown : quint16(key.code));
            e.modifierFlags = control && !key.pressed ? 0 : ModifierFlags::control;
            e.userData = m_posted.take(key, true) ? syntheticMarker : 0;
            inject(e);
        }
        m_posted.ends();
    };
    if (postsComeBackAfter <= Duration::zero()) {
        handBack();
        return;
    }
    m_clock.after(postsComeBackAfter, handBack);
}

} // namespace qelt::os::sim
