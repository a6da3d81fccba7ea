#include "QeltPlatform/os/SteadyScheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <coroutine>

namespace qelt::os
{

TimePoint SteadyClock::now() const
{
    return std::chrono::steady_clock::now();
}

namespace
{

// One suspension: resumed by whichever comes first, the timer or the token.
// Both paths go through the event loop, so cancelling never resumes a
// coroutine from inside the code that cancelled it. A suspended coroutine's
// frame lives until it completes, so resuming it later is always safe.
struct SleepState {
    std::coroutine_handle<> handle;
    bool resumed = false;
    bool completed = false;
    std::unique_ptr<QTimer> timer;
    CancelSubscription subscription;
};

class SleepAwaiter
{
public:
    SleepAwaiter(Duration duration, CancelToken token)
        : m_duration(duration)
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
        m_state->timer = std::make_unique<QTimer>();
        m_state->timer->setSingleShot(true);
        m_state->timer->setTimerType(Qt::PreciseTimer);
        std::weak_ptr<SleepState> weak = m_state;
        QObject::connect(m_state->timer.get(), &QTimer::timeout, [weak] { resume(weak, true); });
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(m_duration);
        m_state->timer->start(std::max<qint64>(0, ms.count()));
        m_state->subscription = m_token.onCancel([weak] { QTimer::singleShot(0, [weak] { resume(weak, false); }); });
    }

    bool await_resume()
    {
        m_state->subscription.reset();
        if (m_state->timer) {
            m_state->timer->stop();
            // The timer may be the one whose signal is running: delete it later.
            m_state->timer.release()->deleteLater();
        }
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

    Duration m_duration;
    CancelToken m_token;
    std::shared_ptr<SleepState> m_state;
};

} // namespace

QCoro::Task<bool> SteadyScheduler::sleep(Duration duration, CancelToken token)
{
    if (token.isCancelled()) {
        co_return false;
    }
    SleepAwaiter awaiter(duration, std::move(token));
    co_return co_await awaiter;
}

Timer SteadyScheduler::after(Duration duration, std::function<void()> function)
{
    auto state = std::make_shared<Timer::State>();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration);
    QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(0, ms.count())), Qt::PreciseTimer,
        QCoreApplication::instance(), [state, function = std::move(function)] {
            if (state->cancelled) {
                return;
            }
            state->fired = true;
            function();
        });
    return Timer(state);
}

} // namespace qelt::os
