#pragma once

// The part of a sleep that every scheduler shares: the suspended coroutine is
// resumed once, by whichever comes first, its time being up (true) or its
// token (false). Both paths go through the scheduler's own loop, so cancelling
// never resumes a coroutine from inside the code that cancelled it. A suspended
// coroutine's frame lives until it completes, so resuming it later is always
// safe. A scheduler says how the wait is started (and stopped), and how a call
// is put off to its next turn. Copies share one state, as a coroutine library
// may await a copy.

#include "QeltCore/time/Cancellation.h"

#include <coroutine>
#include <functional>
#include <memory>

namespace qelt
{

class SleepAwaiter
{
public:
    using Wake = std::function<void()>;
    // Starts the wait, to call `elapsed` once the time is up; returns what
    // stops it (or nothing when there is nothing to stop).
    using Arm = std::function<std::function<void()>(Wake elapsed)>;
    // Calls `wake` on the scheduler's next turn.
    using Defer = std::function<void(Wake wake)>;

    SleepAwaiter(CancelToken token, Arm arm, Defer defer);

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume();

private:
    struct State {
        std::coroutine_handle<> handle;
        bool resumed = false;
        bool completed = false;
        std::function<void()> disarm;
        CancelSubscription subscription;
    };
    static void resume(const std::weak_ptr<State>& weak, bool completed);

    CancelToken m_token;
    Arm m_arm;
    Defer m_defer;
    std::shared_ptr<State> m_state;
};

} // namespace qelt
