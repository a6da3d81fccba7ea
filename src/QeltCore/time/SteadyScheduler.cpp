#include "QeltCore/time/SteadyScheduler.h"

#include "QeltCore/time/SleepAwaiter.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace qelt
{

TimePoint SteadyClock::now() const
{
    return std::chrono::steady_clock::now();
}

QDateTime SteadyClock::utcNow() const
{
    return QDateTime::currentDateTimeUtc();
}

Clock& systemClock()
{
    static SteadyClock clock;
    return clock;
}

Scheduler& systemScheduler()
{
    static SteadyScheduler scheduler;
    return scheduler;
}

namespace
{

// A sleep on a Qt timer; a cancellation is put off through the event loop.
SleepAwaiter steadySleep(Duration duration, CancelToken token)
{
    auto arm = [duration](SleepAwaiter::Wake elapsed) -> std::function<void()> {
        auto timer = std::make_shared<std::unique_ptr<QTimer>>(std::make_unique<QTimer>());
        (*timer)->setSingleShot(true);
        (*timer)->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer->get(), &QTimer::timeout, std::move(elapsed));
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration);
        (*timer)->start(std::max<qint64>(0, ms.count()));
        return [timer] {
            (*timer)->stop();
            // The timer may be the one whose signal is running: delete it later.
            timer->release()->deleteLater();
        };
    };
    auto defer = [](SleepAwaiter::Wake wake) { QTimer::singleShot(0, std::move(wake)); };
    return SleepAwaiter(std::move(token), std::move(arm), std::move(defer));
}

} // namespace

QCoro::Task<bool> SteadyScheduler::sleep(Duration duration, CancelToken token)
{
    if (token.isCancelled()) {
        co_return false;
    }
    SleepAwaiter awaiter = steadySleep(duration, std::move(token));
    co_return co_await awaiter;
}

Timer SteadyScheduler::after(Duration duration, std::function<void()> function)
{
    auto [timer, call] = Timer::guard(std::move(function));
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration);
    QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(0, ms.count())), Qt::PreciseTimer,
        QCoreApplication::instance(), std::move(call));
    return timer;
}

} // namespace qelt
