#pragma once

// A PRIMARY selection that tests script: its owner process, its text, when it
// last changed and how long its owner takes to answer.

#include "QeltPlatform/os/PrimarySelection.h"

namespace qelt::os::sim
{

class SimDesktop;

class SimPrimarySelection final : public PrimarySelection
{
public:
    explicit SimPrimarySelection(SimDesktop& desktop)
        : m_desktop(desktop)
    {
    }

    std::optional<TimePoint> lastChange() override
    {
        return changedAt;
    }
    quint64 changeCount() override
    {
        return changes;
    }
    bool isOwnedByFrontApplication() override;
    QCoro::Task<std::optional<QString>> readText(Duration timeout, CancelToken token = {}) override;

    // An application selects text: it owns the selection from now on.
    void select(qint32 pid, const QString& selected);

    qint32 ownerPid = 0; // 0: no owner
    std::optional<QString> text;
    std::optional<TimePoint> changedAt;
    quint64 changes = 0;
    Duration latency = std::chrono::milliseconds(3);
    int reads = 0;

private:
    SimDesktop& m_desktop;
};

} // namespace qelt::os::sim
