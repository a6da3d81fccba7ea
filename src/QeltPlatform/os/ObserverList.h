#pragma once

// Observers of one kind of desktop change, each under the key it was added
// with. Every observer is told in the order they were added; one may add or
// remove observers (itself included) while being told, and one removed
// meanwhile is not told.

#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <utility>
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

// Observers of the changes of one process each, told alike, only those of
// the process that changed. Told once (`notifyOnce`), an observer is removed
// before it is told.
class ProcessObserverList
{
public:
    using Handler = std::function<void()>;

    quint64 add(qint32 pid, Handler handler)
    {
        const quint64 key = m_nextKey++;
        m_observers.emplace(key, std::pair { pid, std::move(handler) });
        return key;
    }
    // The process the observer watched, when it was there.
    std::optional<qint32> remove(quint64 key)
    {
        const auto found = m_observers.find(key);
        if (found == m_observers.end()) {
            return std::nullopt;
        }
        const qint32 pid = found->second.first;
        m_observers.erase(found);
        return pid;
    }
    bool observes(qint32 pid) const
    {
        for (const auto& entry : m_observers) {
            if (entry.second.first == pid) {
                return true;
            }
        }
        return false;
    }
    int size() const
    {
        return int(m_observers.size());
    }
    void notify(qint32 pid)
    {
        tell(pid, false);
    }
    void notifyOnce(qint32 pid)
    {
        tell(pid, true);
    }

private:
    void tell(qint32 pid, bool once)
    {
        std::vector<quint64> keys;
        for (const auto& entry : m_observers) {
            if (entry.second.first == pid) {
                keys.push_back(entry.first);
            }
        }
        for (const quint64 key : keys) {
            const auto found = m_observers.find(key);
            if (found == m_observers.end()) {
                continue;
            }
            // A copy: the handler may remove itself.
            const Handler handler = found->second.second;
            if (once) {
                m_observers.erase(found);
            }
            if (handler) {
                handler();
            }
        }
    }

    std::map<quint64, std::pair<qint32, Handler>> m_observers;
    quint64 m_nextKey = 1;
};

} // namespace qelt::os
