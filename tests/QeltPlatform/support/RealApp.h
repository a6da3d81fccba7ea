#pragma once

// Real applications on the private desktop of scripts/with-desktop, for the
// X11 tests and the desktop benchmarks: each starts with a fresh home and XDG
// folders, with its toolkit's accessibility switched on, and the command-line
// tools (xdotool, xclip) that drive them.

#include "common/RunTool.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace qelt::test::x11
{

// The tools run through the common runner, under the name the desktop tests
// have long used.
using test::runTool;

// Polls at the pace the desktop tests were tuned to.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 60000);

// A real application started with a fresh home and XDG folders; ended when
// the object goes.
class RealApp
{
public:
    // `settings` are added to its environment.
    RealApp(const QString& program, const QStringList& arguments, const QProcessEnvironment& settings = {});
    ~RealApp();
    RealApp(const RealApp&) = delete;
    RealApp& operator=(const RealApp&) = delete;

    qint64 pid() const
    {
        return m_process.processId();
    }
    bool isRunning() const
    {
        return m_process.state() == QProcess::Running;
    }
    // Waits until the window manager reports the app's window as active.
    bool waitUntilActive(int timeoutMs = 60000);
    const QTemporaryDir& home() const
    {
        return m_home;
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
};

} // namespace qelt::test::x11
