#pragma once

// Virtual time for tests: nothing moves until the test advances the clock,
// and then every timer and sleep due by then fires in order of its due time.

#include "QeltCore/time/Clock.h"
#include "QeltPlatform/os/ServerTime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <map>
#include <utility>

namespace qelt::os::sim
{

class SimClock final : public Clock, public Scheduler
{
public:
    SimClock();

    TimePoint now() const override;
    // The display server's clock of the simulated desktop: now() in
    // milliseconds, as the server dates input and the pasteboard's claims.
    static ServerTime serverTime(TimePoint at)
    {
        return ServerTime { quint32(
            std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count()) };
    }
    // Virtual wall time: a fixed instant at the start, moving with now().
    QDateTime utcNow() const override;
    QCoro::Task<bool> sleep(Duration duration, CancelToken token = {}) override;
    Timer after(Duration duration, std::function<void()> function) override;

    // Fires everything due now (a cancelled sleep is due at once).
    void runPending();
    // Moves time forward by the duration, firing what falls due on the way.
    void advance(Duration duration);
    // Jumps to the next due entry and fires it; false when nothing is pending.
    bool advanceToNext();
    bool hasPending() const
    {
        return !m_entries.empty();
    }
    // How many timers and sleeps have fired so far.
    quint64 ran() const
    {
        return m_ran;
    }
    // The durations the sleeps asked for, in order.
    const std::vector<Duration>& requestedSleeps() const
    {
        return m_sleeps;
    }

    // Runs virtual time until the task is done (at most `limit` steps). Real
    // events (a loopback server's reply, say) are delivered between the steps;
    // with nothing due on virtual time it waits for them up to `realWaitMs`.
    template <typename T> bool runUntilReady(const QCoro::Task<T>& task, int limit = 100000, int realWaitMs = 5000)
    {
        runPending();
        QElapsedTimer waited;
        waited.start();
        while (!task.isReady() && limit-- > 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (task.isReady()) {
                break;
            }
            if (advanceToNext()) {
                waited.restart();
                continue;
            }
            if (waited.elapsed() > realWaitMs) {
                break;
            }
            QThread::msleep(2);
        }
        return task.isReady();
    }

    // Internal: schedules a function at an instant; returns its key.
    std::pair<TimePoint, quint64> schedule(TimePoint due, std::function<void()> function);

private:
    TimePoint m_start;
    TimePoint m_now;
    quint64 m_nextSeq = 1;
    std::map<std::pair<TimePoint, quint64>, std::function<void()>> m_entries;
    std::vector<Duration> m_sleeps;
    quint64 m_ran = 0;
};

} // namespace qelt::os::sim
