#include "QeltCore/time/Cancellation.h"

#include <QtGlobal>

#include <utility>
#include <vector>

namespace qelt
{

namespace cancel_detail
{
struct CancelState {
    bool cancelled = false;
    quint64 nextId = 1;
    std::vector<std::pair<quint64, std::function<void()>>> callbacks;
};
} // namespace cancel_detail

CancelSubscription::CancelSubscription(std::weak_ptr<cancel_detail::CancelState> state, quint64 id)
    : m_state(std::move(state))
    , m_id(id)
{
}

CancelSubscription::~CancelSubscription()
{
    reset();
}

CancelSubscription::CancelSubscription(CancelSubscription&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0))
{
}

CancelSubscription& CancelSubscription::operator=(CancelSubscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void CancelSubscription::reset()
{
    if (auto state = m_state.lock(); state && m_id != 0) {
        std::erase_if(state->callbacks, [this](const auto& entry) { return entry.first == m_id; });
    }
    m_state.reset();
    m_id = 0;
}

CancelToken::CancelToken(std::shared_ptr<cancel_detail::CancelState> state)
    : m_state(std::move(state))
{
}

bool CancelToken::isCancelled() const
{
    return m_state && m_state->cancelled;
}

CancelSubscription CancelToken::onCancel(std::function<void()> callback) const
{
    if (!m_state) {
        return {};
    }
    if (m_state->cancelled) {
        callback();
        return {};
    }
    const quint64 id = m_state->nextId++;
    m_state->callbacks.emplace_back(id, std::move(callback));
    return CancelSubscription(m_state, id);
}

CancelSource::CancelSource()
    : m_state(std::make_shared<cancel_detail::CancelState>())
{
}

CancelToken CancelSource::token() const
{
    return CancelToken(m_state);
}

void CancelSource::cancel()
{
    if (m_state->cancelled) {
        return;
    }
    m_state->cancelled = true;
    // Callbacks may subscribe or unsubscribe while they run: take the list first.
    auto callbacks = std::exchange(m_state->callbacks, {});
    for (auto& entry : callbacks) {
        entry.second();
    }
}

bool CancelSource::isCancelled() const
{
    return m_state->cancelled;
}

} // namespace qelt
