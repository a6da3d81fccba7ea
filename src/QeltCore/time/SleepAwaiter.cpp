#include "QeltCore/time/SleepAwaiter.h"

#include <utility>

namespace qelt
{

SleepAwaiter::SleepAwaiter(CancelToken token, Arm arm, Defer defer)
    : m_token(std::move(token))
    , m_arm(std::move(arm))
    , m_defer(std::move(defer))
    , m_state(std::make_shared<State>())
{
}

bool SleepAwaiter::await_ready() const
{
    return m_token.isCancelled();
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_state->handle = handle;
    std::weak_ptr<State> weak = m_state;
    m_state->disarm = m_arm([weak] { resume(weak, true); });
    m_state->subscription = m_token.onCancel([weak, defer = m_defer] { defer([weak] { resume(weak, false); }); });
}

bool SleepAwaiter::await_resume()
{
    m_state->subscription.reset();
    if (m_state->disarm) {
        std::exchange(m_state->disarm, {})();
    }
    return m_state->completed;
}

void SleepAwaiter::resume(const std::weak_ptr<State>& weak, bool completed)
{
    auto state = weak.lock();
    if (!state || state->resumed) {
        return;
    }
    state->resumed = true;
    state->completed = completed;
    state->handle.resume();
}

} // namespace qelt
