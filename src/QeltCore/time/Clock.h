#pragma once

// Time for the desktop code: every delay, poll and time-out goes through the
// one clock and scheduler of the running platform, so that tests can run a
// 0.4 s wait or a 10 s time-out on virtual time in no time at all.

#include "QeltCore/time/Cancellation.h"

#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace qelt
{

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// Whole milliseconds between two instants, the fraction dropped.
qint64 elapsedMs(TimePoint start, TimePoint end);

class Clock
{
public:
    virtual ~Clock() = default;
    // Monotonic time: for delays, time-outs and how long something took.
    virtual TimePoint now() const = 0;
    // Wall-clock time in UTC: for what is stored or shown (a row's stamp, a
    // file's age).
    virtual QDateTime utcNow() const = 0;
};

// A pending call of Scheduler::after; cancelling it (or the scheduler going
// away) means the function never runs.
class Timer
{
public:
    struct State {
        bool cancelled = false;
        bool fired = false;
    };
    Timer() = default;
    explicit Timer(std::shared_ptr<State> state);

    // A timer for the function, and the call a scheduler makes once the time
    // has come: it runs the function unless the timer was cancelled first.
    static std::pair<Timer, std::function<void()>> guard(std::function<void()> function);

    void cancel();
    bool isActive() const;

private:
    std::shared_ptr<State> m_state;
};

class Scheduler
{
public:
    virtual ~Scheduler() = default;

    // Suspends the calling coroutine for the duration, or until the token is
    // cancelled. True when the whole time passed, false when cancellation cut it
    // short. Resumes on the main thread; never throws.
    virtual QCoro::Task<bool> sleep(Duration duration, CancelToken token = {}) = 0;

    // Runs the function on the main thread once the duration has passed.
    virtual Timer after(Duration duration, std::function<void()> function) = 0;
};

// The real clock and scheduler (the steady clock, the system's wall clock and
// Qt timers), for code that is not handed others.
Clock& systemClock();
Scheduler& systemScheduler();

} // namespace qelt
