#pragma once

// The front application from the window manager's active window: its process,
// its desktop-file id (else its window class) and whether it is a terminal.

#include "QeltPlatform/os/Workspace.h"

#include <QHash>
#include <QSet>

namespace qelt::os::x11
{

class X11Workspace final : public Workspace
{
public:
    std::optional<RunningApp> frontmostApplication() override;

    // Resolves a window class to an application (used by tests, too).
    RunningApp describe(const QString& instanceName, const QString& className, qint32 pid);

private:
    struct DesktopEntry {
        QString id;
        QString name;
        bool terminal = false;
    };
    void loadDesktopEntries();

    bool m_loaded = false;
    QHash<QString, DesktopEntry> m_byWmClass; // lower-case StartupWMClass
    QHash<QString, DesktopEntry> m_byId; // lower-case file id
    QHash<QString, DesktopEntry> m_byLastPart; // lower-case last dot-separated part of the id
};

} // namespace qelt::os::x11
