#include "QeltPlatform/input/ModifierHoldMonitor.h"

#include "QeltPlatform/os/Platform.h"

namespace qelt
{

quint64 ModifierHoldMonitor::modifierFlag(Key key)
{
    switch (key) {
    case Key::control:
        return os::ModifierFlags::control;
    case Key::option:
        return os::ModifierFlags::option;
    case Key::command:
        return os::ModifierFlags::command;
    }
    return 0;
}

ModifierHoldMonitor::~ModifierHoldMonitor()
{
    stop();
}

void ModifierHoldMonitor::start(Key key, Duration threshold)
{
    stop();
    m_key = key;
    m_threshold = threshold;
    auto& input = os::current().input();
    auto flags = [this](const os::InputEvent& e) { handleFlags(e); };
    auto interrupt = [this](const os::InputEvent&) { cancelArming(); };
    for (auto token : { input.addGlobalMonitor(os::EventMasks::flagsChanged, flags),
             input.addLocalMonitor(os::EventMasks::flagsChanged, flags),
             input.addGlobalMonitor(interruptingEvents, interrupt),
             input.addLocalMonitor(interruptingEvents, interrupt) }) {
        if (token) {
            m_monitors.append(*token);
        }
    }
}

void ModifierHoldMonitor::stop()
{
    for (os::MonitorToken token : std::as_const(m_monitors)) {
        os::current().input().removeMonitor(token);
    }
    m_monitors.clear();
    cancelArming();
    m_triggered = false;
    m_key.reset();
}

void ModifierHoldMonitor::cancelArming()
{
    if (m_arming) {
        m_arming->cancel();
        m_arming.reset();
    }
}

void ModifierHoldMonitor::handleFlags(const os::InputEvent& event)
{
    if (!m_key) {
        return;
    }
    const quint64 flag = modifierFlag(*m_key);
    if (m_triggered) {
        if (event.modifierFlags & flag) {
            return;
        }
        m_triggered = false;
        if (onRelease) {
            onRelease();
        }
        return;
    }
    if ((event.modifierFlags & os::ModifierFlags::withoutCapsLock) == flag) {
        arm();
    } else {
        cancelArming();
    }
}

void ModifierHoldMonitor::arm()
{
    if (m_arming) {
        return;
    }
    m_arming = os::current().scheduler().after(m_threshold, [this] {
        m_arming.reset();
        m_triggered = true;
        if (onTrigger) {
            onTrigger();
        }
    });
}

} // namespace qelt
