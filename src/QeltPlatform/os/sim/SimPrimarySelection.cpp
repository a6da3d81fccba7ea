#include "QeltPlatform/os/sim/SimPrimarySelection.h"

#include "QeltPlatform/os/sim/SimDesktop.h"

namespace qelt::os::sim
{

bool SimPrimarySelection::isOwnedByFrontApplication()
{
    const auto front = m_desktop.frontmost();
    return front && ownerPid != 0 && front->info.pid == ownerPid;
}

QCoro::Task<std::optional<QString>> SimPrimarySelection::readText(Duration timeout, CancelToken token)
{
    ++reads;
    if (ownerPid == 0) {
        co_return std::nullopt;
    }
    const bool answered = latency <= timeout;
    const bool slept = co_await m_desktop.simClock().sleep(answered ? latency : timeout, token);
    if (!slept || !answered) {
        co_return std::nullopt;
    }
    co_return text;
}

void SimPrimarySelection::select(qint32 pid, const QString& selected)
{
    ownerPid = pid;
    text = selected;
    changedAt = m_desktop.clock().now();
    ++changes;
}

} // namespace qelt::os::sim
