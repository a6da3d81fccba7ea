#include "QeltPlatform/input/ModifierTapMonitor.h"

#include "QeltPlatform/desktop/KeySynthesizer.h"
#include "QeltPlatform/os/Platform.h"

namespace qelt
{

ModifierTapMonitor::~ModifierTapMonitor()
{
    removeMonitors();
}

void ModifierTapMonitor::start(Key key, Duration window)
{
    removeMonitors();
    m_lastTap.reset();
    m_awaitingRelease = false;
    m_previousFlags = 0;
    m_key = key;
    m_window = window;
    auto& input = os::current().input();
    auto flags = [this](const os::InputEvent& e) { handleFlags(e); };
    auto interrupt = [this](const os::InputEvent& e) { reset(e); };
    const auto mask = ModifierHoldMonitor::interruptingEvents;
    for (auto token : { input.addGlobalMonitor(os::EventMasks::flagsChanged, flags),
             input.addLocalMonitor(os::EventMasks::flagsChanged, flags), input.addGlobalMonitor(mask, interrupt),
             input.addLocalMonitor(mask, interrupt) }) {
        if (token) {
            m_monitors.append(*token);
        }
    }
}

void ModifierTapMonitor::removeMonitors()
{
    for (os::MonitorToken token : std::as_const(m_monitors)) {
        os::current().input().removeMonitor(token);
    }
    m_monitors.clear();
}

void ModifierTapMonitor::stop()
{
    removeMonitors();
    m_lastTap.reset();
    m_awaitingRelease = false;
    m_previousFlags = 0;
    m_key.reset();
}

void ModifierTapMonitor::cancelPending()
{
    m_lastTap.reset();
    m_awaitingRelease = false;
}

void ModifierTapMonitor::reset(const os::InputEvent& event)
{
    if (KeySynthesizer::isSynthetic(event)) {
        return;
    }
    cancelPending();
}

void ModifierTapMonitor::handleFlags(const os::InputEvent& event)
{
    if (!m_key || KeySynthesizer::isSynthetic(event)) {
        return;
    }
    const quint64 current = event.modifierFlags & os::ModifierFlags::withoutCapsLock;
    const quint64 previous = std::exchange(m_previousFlags, current);
    const quint64 flag = ModifierHoldMonitor::modifierFlag(*m_key);

    if (m_awaitingRelease && !(current & flag)) {
        m_awaitingRelease = false;
        if (onTrigger) {
            onTrigger();
        }
        return;
    }
    if (previous == 0 && current == flag) {
        const TimePoint now = os::current().clock().now();
        if (m_lastTap && now - *m_lastTap <= m_window) {
            m_lastTap.reset();
            m_awaitingRelease = true;
        } else {
            m_lastTap = now;
        }
        return;
    }
    if (current == 0 || current == flag) {
        return;
    }
    cancelPending();
}

} // namespace qelt
