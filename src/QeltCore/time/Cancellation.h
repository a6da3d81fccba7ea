#pragma once

// Cooperative cancellation for the desktop's asynchronous work. A run that is
// replaced by a newer one is told so through its token; every wait of the
// platform layer ends early when its token is cancelled, and the code after the
// wait looks at the token again. Cancellation is never an error.

#include <QtGlobal>

#include <functional>
#include <memory>

namespace qelt
{

namespace cancel_detail
{
struct CancelState;
}

// Removes its callback from the token when it goes out of scope.
class CancelSubscription
{
public:
    CancelSubscription() = default;
    CancelSubscription(std::weak_ptr<cancel_detail::CancelState> state, quint64 id);
    ~CancelSubscription();
    CancelSubscription(CancelSubscription&& other) noexcept;
    CancelSubscription& operator=(CancelSubscription&& other) noexcept;
    CancelSubscription(const CancelSubscription&) = delete;
    CancelSubscription& operator=(const CancelSubscription&) = delete;

    void reset();

private:
    std::weak_ptr<cancel_detail::CancelState> m_state;
    quint64 m_id = 0;
};

class CancelToken
{
public:
    // A token that is never cancelled.
    CancelToken() = default;

    bool isCancelled() const;
    // Runs the callback once when the token is cancelled (at once when it
    // already is). The callback must not destroy the subscription's owner.
    [[nodiscard]] CancelSubscription onCancel(std::function<void()> callback) const;

private:
    friend class CancelSource;
    explicit CancelToken(std::shared_ptr<cancel_detail::CancelState> state);
    std::shared_ptr<cancel_detail::CancelState> m_state;
};

class CancelSource
{
public:
    CancelSource();

    CancelToken token() const;
    void cancel();
    bool isCancelled() const;

private:
    std::shared_ptr<cancel_detail::CancelState> m_state;
};

} // namespace qelt
