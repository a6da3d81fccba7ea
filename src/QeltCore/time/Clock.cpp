#include "QeltCore/time/Clock.h"

namespace qelt
{

qint64 elapsedMs(TimePoint start, TimePoint end)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
}

Timer::Timer(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

std::pair<Timer, std::function<void()>> Timer::guard(std::function<void()> function)
{
    auto state = std::make_shared<State>();
    auto call = [state, function = std::move(function)] {
        if (state->cancelled) {
            return;
        }
        state->fired = true;
        function();
    };
    return { Timer(state), std::move(call) };
}

void Timer::cancel()
{
    if (m_state) {
        m_state->cancelled = true;
    }
}

bool Timer::isActive() const
{
    return m_state && !m_state->cancelled && !m_state->fired;
}

} // namespace qelt
