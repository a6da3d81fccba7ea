#pragma once

// The real clock and scheduler: the steady clock and Qt timers on the main
// thread's event loop.

#include "QeltPlatform/os/Clock.h"

namespace qelt::os
{

class SteadyClock final : public Clock
{
public:
    TimePoint now() const override;
};

class SteadyScheduler final : public Scheduler
{
public:
    QCoro::Task<bool> sleep(Duration duration, CancelToken token = {}) override;
    Timer after(Duration duration, std::function<void()> function) override;
};

} // namespace qelt::os
