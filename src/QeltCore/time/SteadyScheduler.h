#pragma once

// The real clock and scheduler: the steady clock and Qt timers on the main
// thread's event loop.

#include "QeltCore/time/Clock.h"

namespace qelt
{

class SteadyClock final : public Clock
{
public:
    TimePoint now() const override;
    QDateTime utcNow() const override;
};

class SteadyScheduler final : public Scheduler
{
public:
    QCoro::Task<bool> sleep(Duration duration, CancelToken token = {}) override;
    Timer after(Duration duration, std::function<void()> function) override;
};

} // namespace qelt
