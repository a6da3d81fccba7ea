#include "QeltPlatform/os/sim/SimClock.h"

#include "QeltCore/time/SleepAwaiter.h"

namespace qelt::os::sim
{

SimClock::SimClock()
    : m_start(TimePoint(std::chrono::hours(1)))
    , m_now(m_start)
{
}

TimePoint SimClock::now() const
{
    return m_now;
}

QDateTime SimClock::utcNow() const
{
    static const QDateTime start(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    return start.addMSecs(elapsedMs(m_start, m_now));
}

QCoro::Task<bool> SimClock::sleep(Duration duration, CancelToken token)
{
    m_sleeps.push_back(duration);
    if (token.isCancelled()) {
        co_return false;
    }
    // Cancelling makes the sleep due at once: it resumes at the next run of the
    // clock.
    const auto arm = [this, duration](SleepAwaiter::Wake elapsed) -> std::function<void()> {
        schedule(m_now + duration, std::move(elapsed));
        return {};
    };
    const auto defer = [this](SleepAwaiter::Wake wake) { schedule(m_now, std::move(wake)); };
    SleepAwaiter awaiter(std::move(token), arm, defer);
    co_return co_await awaiter;
}

Timer SimClock::after(Duration duration, std::function<void()> function)
{
    auto [timer, call] = Timer::guard(std::move(function));
    schedule(m_now + duration, std::move(call));
    return timer;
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
        ++m_ran;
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
