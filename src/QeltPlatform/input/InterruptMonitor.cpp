#include "QeltPlatform/input/InterruptMonitor.h"

#include "QeltPlatform/desktop/KeySynthesizer.h"
#include "QeltPlatform/os/Platform.h"

namespace qelt
{

InterruptMonitor::~InterruptMonitor()
{
    stop();
}

void InterruptMonitor::start(std::function<void()> onInterrupt)
{
    stop();
    m_onInterrupt = std::move(onInterrupt);
    if (auto token
        = os::current().input().addGlobalMonitor(watchedEvents, [this](const os::InputEvent& e) { handle(e); })) {
        m_monitors.append(*token);
    }
}

void InterruptMonitor::stop()
{
    for (os::MonitorToken token : std::as_const(m_monitors)) {
        os::current().input().removeMonitor(token);
    }
    m_monitors.clear();
    m_onInterrupt = nullptr;
}

void InterruptMonitor::handle(const os::InputEvent& event)
{
    if (m_monitors.isEmpty() || KeySynthesizer::isSynthetic(event)) {
        return;
    }
    auto callback = std::move(m_onInterrupt);
    stop();
    if (callback) {
        callback();
    }
}

} // namespace qelt
