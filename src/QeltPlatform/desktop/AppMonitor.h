#pragma once

// Keeps the coordinator informed about the desktop. AppMonitor follows which
// application is in front, its process and the applications recently brought
// to the front, and reports every activation. SecureInputWatcher notices when
// typing has become secret and reports each change: X11 has no secure keyboard
// entry, so a focused password field or a locked screen counts as secure
// input, which keeps the selection road and the rewrite hotkey out of them.
// It looks when the desktop says something changed, not on a clock: at rest
// it costs nothing but a rare look in case a word was missed.

#include "QeltCore/context/ContextSnapshot.h"
#include "QeltCore/time/Clock.h"
#include "QeltPlatform/os/Workspace.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qelt
{

class AppMonitor
{
public:
    static constexpr int recentLimit = 10;

    AppMonitor();
    ~AppMonitor();
    AppMonitor(const AppMonitor&) = delete;
    AppMonitor& operator=(const AppMonitor&) = delete;

    std::optional<AppInfo> current;
    std::optional<qint32> currentPID;
    QStringList recentApps; // most recent first, no duplicates
    std::function<void(const AppInfo&, qint32)> onActivate;

    // Takes the current front application at once, then follows activations.
    void start();
    void stop();
    void refreshFrontmost();
    // The focused window's title, when it belongs to the current application.
    std::optional<QString> focusedWindowTitle() const;
    // The same, with accessibility asked where it belongs when the window
    // manager has no title.
    QCoro::Task<std::optional<QString>> readFocusedWindowTitle() const;

private:
    void apply(const os::RunningApp& app);

    std::optional<quint64> m_observer;
    // Lets a late notification see that the monitor is gone.
    std::shared_ptr<AppMonitor*> m_self;
};

class SecureInputWatcher
{
public:
    // A move of the focus comes as a few events in a row (one element loses
    // it, another takes it): the state is looked at this long after the first.
    static constexpr Duration settleTime = std::chrono::milliseconds(50);

    // `safetyNet`: how often the state is looked at without any word of a
    // change, in case one was missed.
    explicit SecureInputWatcher(Duration safetyNet);
    ~SecureInputWatcher();
    SecureInputWatcher(const SecureInputWatcher&) = delete;
    SecureInputWatcher& operator=(const SecureInputWatcher&) = delete;

    bool isActive = false;
    std::function<void(bool)> onChange;

    // Looks at once; then at each word that the keyboard focus moved, another
    // application came to the front or the screen locker came or went, and
    // every safety-net interval.
    void start();
    void stop();
    Duration interval() const
    {
        return m_interval;
    }

    // A password field has the focus, or the screen is locked.
    static bool isSecureInputEnabled();

private:
    // Looks where accessibility belongs, then applies what it saw; a look
    // asked for while one is on its way is made once that one is back.
    void check();
    void apply(bool active);
    void schedule();
    void lookSoon();

    Duration m_interval;
    std::optional<Timer> m_timer;
    std::optional<Timer> m_soon;
    std::optional<quint64> m_focusObserver;
    std::optional<quint64> m_lockObserver;
    std::optional<quint64> m_activationObserver;
    quint64 m_generation = 0; // moves on every stop, so a stale tick does nothing
    bool m_looking = false;
    bool m_lookAgain = false;
    std::optional<QCoro::Task<>> m_look;
    std::shared_ptr<SecureInputWatcher*> m_self;
};

} // namespace qelt
