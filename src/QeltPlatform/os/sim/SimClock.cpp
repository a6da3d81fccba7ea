#include "QeltPlatform/os/sim/SimClock.h"

#include <coroutine>

namespace qelt::os::sim
{

namespace
{

struct SleepState {
    std::coroutine_handle<> handle;
    bool resumed = false;
    bool completed = false;
    CancelSubscription subscription;
};

class SimSleepAwaiter
{
public:
    SimSleepAwaiter(SimClock& clock, Duration duration, CancelToken token)
        : m_clock(&clock)
        , m_duration(duration)
        , m_token(std::move(token))
        , m_state(std::make_shared<SleepState>())
    {
    }

    bool await_ready() const
    {
        return m_token.isCancelled();
    }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state->handle = handle;
        std::weak_ptr<SleepState> weak = m_state;
        m_clock->schedule(m_clock->now() + m_duration, [weak] { resume(weak, true); });
        // Cancelling makes the sleep due at once; it resumes at the next run of
        // the clock, never inside the code that cancelled.
        SimClock* clock = m_clock;
        m_state->subscription
            = m_token.onCancel([weak, clock] { clock->schedule(clock->now(), [weak] { resume(weak, false); }); });
    }

    bool await_resume()
    {
        m_state->subscription.reset();
        return m_state->completed;
    }

private:
    static void resume(const std::weak_ptr<SleepState>& weak, bool completed)
    {
        auto state = weak.lock();
        if (!state || state->resumed) {
            return;
        }
        state->resumed = true;
        state->completed = completed;
        state->handle.resume();
    }

    SimClock* m_clock;
    Duration m_duration;
    CancelToken m_token;
    std::shared_ptr<SleepState> m_state;
};

} // namespace

SimClock::SimClock()
    : m_now(TimePoint(std::chrono::hours(1)))
{
}

TimePoint SimClock::now() const
{
    return m_now;
}

QCoro::Task<bool> SimClock::sleep(Duration duration, CancelToken token)
{
    m_sleeps.push_back(duration);
    if (token.isCancelled()) {
        co_return false;
    }
    SimSleepAwaiter awaiter(*this, duration, std::move(token));
    co_return co_await awaiter;
}

Timer SimClock::after(Duration duration, std::function<void()> function)
{
    auto state = std::make_shared<Timer::State>();
    schedule(m_now + duration, [state, function = std::move(function)] {
        if (state->cancelled) {
            return;
        }
        state->fired = true;
        function();
    });
    return Timer(state);
}

std::pair<TimePoint, quint64> SimClock::schedule(TimePoint due, std::function<void()> function)
{
    if (due < m_now) {
        due = m_now;
    }
    std::pair<TimePoint, quint64> key { due, m_nextSeq++ };
    m_entries.emplace(key, std::move(function));
    return key;
}

void SimClock::runPending()
{
    while (!m_entries.empty() && m_entries.begin()->first.first <= m_now) {
        auto node = m_entries.extract(m_entries.begin());
        node.mapped()();
    }
}

void SimClock::advance(Duration duration)
{
    const TimePoint end = m_now + duration;
    runPending();
    while (!m_entries.empty() && m_entries.begin()->first.first <= end) {
        m_now = m_entries.begin()->first.first;
        runPending();
    }
    m_now = end;
    runPending();
}

bool SimClock::advanceToNext()
{
    if (m_entries.empty()) {
        return false;
    }
    m_now = std::max(m_now, m_entries.begin()->first.first);
    runPending();
    return true;
}

} // namespace qelt::os::sim
