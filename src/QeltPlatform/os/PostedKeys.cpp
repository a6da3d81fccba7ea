#include "QeltPlatform/os/PostedKeys.h"

#include <algorithm>

namespace qelt::os
{

void PostedKeys::post(std::span<const Key> keys)
{
    m_posts.emplace_back(keys.begin(), keys.end());
}

void PostedKeys::begins()
{
    m_open = !m_posts.empty();
}

void PostedKeys::ends()
{
    if (!m_posts.empty()) {
        m_posts.pop_front();
    }
    m_open = false;
}

bool PostedKeys::take(Key key, bool fromPostingDevice)
{
    if (!m_open || !fromPostingDevice) {
        return false;
    }
    std::deque<Key>& keys = m_posts.front();
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (found == keys.end()) {
        return false;
    }
    // The ones before it will not come back any more.
    keys.erase(keys.begin(), found + 1);
    return true;
}

} // namespace qelt::os
