#pragma once

// The front application: who it is, its focused window's title, and word of
// each change of the front application as it happens. Also whether the
// session's screen is locked, and word of each change of that; word of the
// end of a process, and of a process having handled the input sent to it.

#include <QString>

#include <functional>
#include <optional>

namespace qelt::os
{

struct RunningApp {
    // Desktop-file id when one is known, else the window class.
    QString bundleId;
    QString name;
    qint32 pid = 0;
    // A terminal emulator: Control-C there interrupts the running program, and
    // select-all selects the screen, not an input field.
    bool isTerminal = false;
    bool operator==(const RunningApp&) const = default;
};

class Workspace
{
public:
    virtual ~Workspace() = default;
    virtual std::optional<RunningApp> frontmostApplication() = 0;
    // The application that takes the keys typed now: the front one, except
    // for a moment where the desktop has handed the keyboard to a window
    // before telling which one is in front (one just opened).
    virtual std::optional<RunningApp> keyboardFocusApplication()
    {
        return frontmostApplication();
    }

    // The title of the focused window when that window belongs to the process.
    virtual std::optional<QString> focusedWindowTitle(qint32 pid) = 0;

    // The handler runs on the main thread each time another application comes
    // to the front, with that application. Returns a key for removal.
    virtual quint64 addActivationObserver(std::function<void(const RunningApp&)> handler) = 0;
    virtual void removeActivationObserver(quint64 key) = 0;

    // The session's screen locker is up; false when no locker answers. Never
    // waits: the answer is what the locker last said.
    virtual bool isScreenLocked() = 0;
    // The handler runs on the main thread each time the screen locker comes up
    // or goes, with whether it is up now. Returns a key for removal.
    virtual quint64 addScreenLockObserver(std::function<void(bool)> handler) = 0;
    virtual void removeScreenLockObserver(quint64 key) = 0;

    // The handler runs once on the main thread when the process has ended
    // (on the event loop's next turn when it has ended already); never while
    // it runs, and never when the desktop cannot watch it. Costs nothing
    // while the process runs. Returns a key for removal.
    virtual quint64 addProcessEndObserver(qint32 pid, std::function<void()> handler) = 0;
    virtual void removeProcessEndObserver(quint64 key) = 0;

    // The handler runs once on the main thread when the process has handled
    // every key and click sent to it before this call (on X11: it answered
    // the window manager's ping, which reaches its window after them); never
    // while it does not answer, nor when it cannot be asked (it has no
    // window). Returns a key for removal.
    virtual quint64 addInputHandledObserver(qint32 pid, std::function<void()> handler) = 0;
    virtual void removeInputHandledObserver(quint64 key) = 0;
};

} // namespace qelt::os
