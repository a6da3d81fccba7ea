#include "QeltPlatform/os/x11/X11ActiveWindowWatcher.h"

#include "QeltPlatform/os/x11/X11Connection.h"

#include <X11/Xlib.h>

namespace qelt::os::x11
{

X11ActiveWindowWatcher::X11ActiveWindowWatcher(
    std::function<std::optional<RunningApp>()> describeFront, Scheduler& scheduler)
    : m_describeFront(std::move(describeFront))
    , m_scheduler(scheduler)
{
}

X11ActiveWindowWatcher::~X11ActiveWindowWatcher()
{
    m_pending.cancel();
    if (m_handlerInstalled) {
        X11Connection::instance().removeHandler(m_handler);
    }
}

quint64 X11ActiveWindowWatcher::addObserver(std::function<void(const RunningApp&)> handler)
{
    auto& x = X11Connection::instance();
    if (!m_handlerInstalled) {
        m_handlerInstalled = true;
        m_handler = x.addHandler([this](XEvent& event) {
            auto& connection = X11Connection::instance();
            if (event.type == PropertyNotify && event.xproperty.window == connection.root()
                && event.xproperty.atom == connection.atom("_NET_ACTIVE_WINDOW")) {
                activeWindowChanged();
            }
        });
    }
    x.processEvents();
    const quint64 key = m_nextKey++;
    m_observers.emplace(key, Observer { std::move(handler), m_describeFront ? m_describeFront() : std::nullopt });
    return key;
}

void X11ActiveWindowWatcher::removeObserver(quint64 key)
{
    m_observers.erase(key);
}

void X11ActiveWindowWatcher::activeWindowChanged()
{
    // A newer change replaces whatever the last one still waited for.
    m_pending.cancel();
    m_retriesLeft = describeRetries;
    m_pending = m_scheduler.after(settleTime, [this] { settled(); });
}

void X11ActiveWindowWatcher::settled()
{
    if (!m_describeFront) {
        return;
    }
    const auto front = m_describeFront();
    // Without its process or its class the window's client is still setting it
    // up: look again while some window is active. Once the looks run out, what
    // is known of it is better than nothing.
    const bool partial = !front || front->pid <= 0 || front->bundleId.isEmpty();
    if (partial && m_retriesLeft > 0 && X11Connection::instance().activeWindow()) {
        --m_retriesLeft;
        m_pending = m_scheduler.after(describeRetryInterval, [this] { settled(); });
        return;
    }
    if (!front) {
        return;
    }
    QList<quint64> keys;
    for (const auto& [key, observer] : m_observers) {
        keys.append(key);
    }
    // A handler may add or remove observers: look each one up again.
    for (const quint64 key : keys) {
        const auto it = m_observers.find(key);
        if (it == m_observers.end()) {
            continue;
        }
        const auto& known = it->second.known;
        if (known && known->pid == front->pid && known->bundleId == front->bundleId) {
            continue;
        }
        it->second.known = front;
        const auto handler = it->second.handler;
        handler(*front);
    }
}

std::optional<QString> X11ActiveWindowWatcher::focusedWindowTitle(qint32 pid)
{
    auto& x = X11Connection::instance();
    const auto active = x.activeWindow();
    if (!active || x.windowPid(*active) != pid) {
        return std::nullopt;
    }
    return x.windowTitle(*active);
}

} // namespace qelt::os::x11
