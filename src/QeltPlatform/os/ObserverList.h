#pragma once

// Observers of one kind of desktop change, each under the key it was added
// with. Every observer is told in the order they were added; one may add or
// remove observers (itself included) while being told, and one removed
// meanwhile is not told.

#include <QtGlobal>

#include <functional>
#include <map>
#include <vector>

namespace qelt::os
{

template <typename... Args> class ObserverList
{
public:
    using Handler = std::function<void(Args...)>;

    quint64 add(Handler handler)
    {
        const quint64 key = m_nextKey++;
        m_handlers.emplace(key, std::move(handler));
        return key;
    }
    void remove(quint64 key)
    {
        m_handlers.erase(key);
    }
    bool empty() const
    {
        return m_handlers.empty();
    }
    int size() const
    {
        return int(m_handlers.size());
    }
    void notify(Args... args) const
    {
        std::vector<quint64> keys;
        keys.reserve(m_handlers.size());
        for (const auto& entry : m_handlers) {
            keys.push_back(entry.first);
        }
        for (const quint64 key : keys) {
            if (const auto found = m_handlers.find(key); found != m_handlers.end()) {
                // A copy: the handler may remove itself.
                const Handler handler = found->second;
                handler(args...);
            }
        }
    }

private:
    std::map<quint64, Handler> m_handlers;
    quint64 m_nextKey = 1;
};

} // namespace qelt::os
