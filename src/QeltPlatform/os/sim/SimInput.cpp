#include "QeltPlatform/os/sim/SimInput.h"

#include "QeltPlatform/os/KeyCodes.h"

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
    // The chord travels with Control alone, whatever the user holds.
    auto marked = [&](EventType type, quint64 flags) {
        auto e = event(type, type == EventType::flagsChanged ? KeyCodes::unknown : keyCode);
        e.modifierFlags = flags;
        e.userData = syntheticMarker;
        inject(e);
    };
    marked(EventType::flagsChanged, ModifierFlags::control);
    marked(EventType::keyDown, ModifierFlags::control);
    marked(EventType::keyUp, ModifierFlags::control);
    marked(EventType::flagsChanged, 0);
}

} // namespace qelt::os::sim
