#include "QeltPlatform/os/PostedKeys.h"

namespace qelt::os
{

namespace
{
// A post of ours whose key has not come back after this long never will: the
// list must not grow, nor match a much later press of the same key.
constexpr qint64 kPostedLifetimeMs = 500;
} // namespace

void PostedKeys::post(std::span<const Key> keys, qint64 nowMs)
{
    for (const Key& key : keys) {
        m_posted.push_back(Posted { key, nowMs });
    }
}

void PostedKeys::begins()
{
    ++m_bracketDepth;
}

void PostedKeys::ends()
{
    if (m_bracketDepth > 0) {
        --m_bracketDepth;
    }
}

bool PostedKeys::take(Key key, bool fromPostingDevice, qint64 nowMs)
{
    while (!m_posted.empty() && nowMs - m_posted.front().sentMs > kPostedLifetimeMs) {
        m_posted.pop_front();
    }
    if (m_bracketDepth == 0 || m_posted.empty() || !fromPostingDevice) {
        return false;
    }
    if (m_posted.front().key != key) {
        return false;
    }
    m_posted.pop_front();
    return true;
}

} // namespace qelt::os
