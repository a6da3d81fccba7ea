#pragma once

// The front application from the window manager's active window: its process,
// its identity and whether it is a terminal; the end of a process, from the
// kernel. The identity is the id the
// application gives its window (_GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE),
// else the desktop file that matches its window class, else the window class.

#include "QeltCore/time/Clock.h"
#include "QeltPlatform/os/ObserverList.h"
#include "QeltPlatform/os/Workspace.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <map>
#include <memory>

namespace qelt::os::x11
{

class X11ActiveWindowWatcher;
class ScreenSaverWatch;

class X11Workspace final : public Workspace
{
public:
    // The scheduler times the watch of the active window.
    explicit X11Workspace(Scheduler& scheduler = systemScheduler());
    ~X11Workspace() override;

    std::optional<RunningApp> frontmostApplication() override;
    // Through the window that holds the X keyboard focus.
    std::optional<RunningApp> keyboardFocusApplication() override;
    std::optional<QString> focusedWindowTitle(qint32 pid) override;
    quint64 addActivationObserver(std::function<void(const RunningApp&)> handler) override;
    void removeActivationObserver(quint64 key) override;
    bool isScreenLocked() override;
    quint64 addScreenLockObserver(std::function<void(bool)> handler) override;
    void removeScreenLockObserver(quint64 key) override;
    // Through a process file descriptor, which becomes readable when the
    // process ends.
    quint64 addProcessEndObserver(qint32 pid, std::function<void()> handler) override;
    void removeProcessEndObserver(quint64 key) override;
    // Through the window manager's ping (_NET_WM_PING), sent to the process's
    // window on our connection: a client takes its events in the order the
    // server sent them, and answers the ping to the root window once it has
    // taken every key and click before it.
    quint64 addInputHandledObserver(qint32 pid, std::function<void()> handler) override;
    void removeInputHandledObserver(quint64 key) override;
    // As the program ends: the screen saver's watch lets go of the session bus.
    void shutDown();

    // Resolves a window's application id (empty when it sets none) and class to
    // an application (used by tests, too).
    RunningApp describe(const QString& instanceName, const QString& className, qint32 pid, const QString& appId = {});

private:
    // The application whose window this is (by its class, process and id).
    std::optional<RunningApp> applicationOf(unsigned long window);
    struct DesktopEntry {
        QString id;
        QString name;
        QString program; // the first word of Exec=, without "env" and its assignments
        bool terminal = false;
    };
    void loadDesktopEntries();
    // Of the entries that declare one window class: the one whose program is
    // the window's process, else the one named after the class, else the one
    // of the most preferred folder.
    static const DesktopEntry* entryForClass(const QList<DesktopEntry>& entries, const QString& wmClass, qint32 pid);
    ScreenSaverWatch& screenSaver();

    bool m_loaded = false;
    // lower-case StartupWMClass; every entry that declares it, the most preferred folder's last
    QHash<QString, QList<DesktopEntry>> m_byWmClass;
    QHash<QString, DesktopEntry> m_byId; // lower-case file id
    QHash<QString, DesktopEntry> m_byLastPart; // lower-case last dot-separated part of the id
    std::unique_ptr<X11ActiveWindowWatcher> m_watcher;
    std::unique_ptr<ScreenSaverWatch> m_screenSaver; // from the first question on
    ObserverList<bool> m_lockObservers;
    struct ProcessEnd;
    std::map<quint64, std::unique_ptr<ProcessEnd>> m_processEnds;
    quint64 m_nextProcessEndKey = 1;
    struct Ping {
        unsigned long window = 0;
        unsigned long stamp = 0;
        std::function<void()> handler;
    };
    void heardPong(unsigned long window, unsigned long stamp);
    // Listens for answers while a ping waits for one.
    void listenForPongs(bool listen);
    std::map<quint64, Ping> m_pings;
    quint64 m_nextPingKey = 1;
    quint64 m_pongHandler = 0;
    // Gone with the workspace: an answer told later finds it gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace qelt::os::x11
