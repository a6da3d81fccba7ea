#include "common/WaitUntil.h"

#include "QeltPlatform/os/sim/SimClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace qelt::test
{

namespace
{

// The sanitizer build records the full stack of every allocation (see
// cmake/sanitizer/SanitizerDefaults.cpp) and runs many times slower where
// code allocates a lot: loading a text recognition model there takes tens of
// seconds. Its waits are longer; like every wait, they end as soon as their
// condition holds.
#ifdef QELT_SANITIZER_BUILD
constexpr int kSlowdown = 8;
#else
constexpr int kSlowdown = 1;
#endif

// Looks at the condition, serves events, looks again, and calls `idle`
// before the next round. A condition may act each time it is looked at
// (press a key, send a request): once it holds, it is not looked at again.
bool waitLooking(const std::function<bool()>& condition, int timeoutMs, const std::function<void()>& idle)
{
    const QDeadlineTimer deadline(qint64(timeoutMs) * kSlowdown);
    for (;;) {
        if (condition()) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (condition()) {
            return true;
        }
        idle();
    }
}

} // namespace

bool waitUntil(const std::function<bool()>& condition, int timeoutMs, int pollMs)
{
    // The condition may depend on something outside the loop (another
    // process, a thread): look again shortly, without spinning.
    return waitLooking(condition, timeoutMs, [pollMs] { QThread::msleep(pollMs); });
}

bool waitUntil(os::sim::SimClock& clock, const std::function<bool()>& condition, int timeoutMs)
{
    return waitLooking(condition, timeoutMs, [&clock] {
        if (!clock.advanceToNext()) {
            QThread::msleep(1);
        }
    });
}

void serveEventsFor(int realMs)
{
    const QDeadlineTimer deadline(realMs);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
}

void serveEventsFor(os::sim::SimClock& clock, int realMs)
{
    const QDeadlineTimer deadline(realMs);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        clock.runPending();
        QThread::msleep(1);
    }
}

} // namespace qelt::test
