#pragma once

// Word of every change of the front application, from the window manager's
// _NET_ACTIVE_WINDOW on the root window. Window managers clear the property
// for a moment between two windows, so a change is only taken once it has held
// for 50 ms, and reported only when another application (not merely another
// window of the same one) came to the front. Also the title of the focused
// window. A window can come to the front before its client has named it
// (WM_CLASS, _NET_WM_PID not yet set): it is looked at again a few times
// rather than lost.

#include "QeltCore/time/Clock.h"
#include "QeltPlatform/os/Workspace.h"

#include <QObject>

#include <functional>
#include <map>
#include <optional>

namespace qelt::os::x11
{

class X11ActiveWindowWatcher final : public QObject
{
    Q_OBJECT
public:
    // `describeFront` tells who the front application is now; the waits run on
    // the scheduler.
    X11ActiveWindowWatcher(std::function<std::optional<RunningApp>()> describeFront, Scheduler& scheduler);
    ~X11ActiveWindowWatcher() override;

    quint64 addObserver(std::function<void(const RunningApp&)> handler);
    void removeObserver(quint64 key);

    // _NET_WM_NAME (else WM_NAME) of the active window when it is the process's.
    std::optional<QString> focusedWindowTitle(qint32 pid);

    // How long a change must hold, and how often and how many times a window
    // that cannot be told yet is looked at again.
    static constexpr Duration settleTime = std::chrono::milliseconds(50);
    static constexpr Duration describeRetryInterval = std::chrono::milliseconds(100);
    static constexpr int describeRetries = 10;

private:
    void activeWindowChanged();
    void settled();

    struct Observer {
        std::function<void(const RunningApp&)> handler;
        // The front application this observer knows of: each hears of a
        // change once, and never of the application in front when it came.
        std::optional<RunningApp> known;
    };

    std::function<std::optional<RunningApp>()> m_describeFront;
    std::map<quint64, Observer> m_observers;
    quint64 m_nextKey = 1;
    quint64 m_handler = 0;
    bool m_handlerInstalled = false;
    Scheduler& m_scheduler;
    Timer m_pending; // the settling wait, or the wait before another look
    int m_retriesLeft = 0;
};

} // namespace qelt::os::x11
