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
    // As the program ends: the screen saver's watch lets go of the session bus.
    void shutDown();

    // Resolves a window's application id (empty when it sets none) and class to
    // an application (used by tests, too).
    RunningApp describe(const QString& instanceName, const QString& className, qint32 pid, const QString& appId = {});

private:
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
};

} // namespace qelt::os::x11
