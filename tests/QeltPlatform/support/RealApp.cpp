#include "QeltPlatform/support/RealApp.h"

#include "QeltPlatform/os/Platform.h"

#include "common/WaitUntil.h"

#include <QDir>
#include <QProcessEnvironment>

namespace qelt::test::x11
{

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return test::waitUntil(condition, timeoutMs, 20);
}

RealApp::RealApp(const QString& program, const QStringList& arguments, const QProcessEnvironment& settings)
{
    auto env = QProcessEnvironment::systemEnvironment();
    const QString home = m_home.path();
    for (const char* dir : { "config", "data", "cache", "state" }) {
        QDir(home).mkpath(QString::fromLatin1(dir));
    }
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    // Qt decides at its start whether to expose its interface; GTK 4 needs the
    // X11 backend and a renderer that works without a GPU.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    env.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(settings);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, arguments);
    m_process.waitForStarted(5000);
}

RealApp::~RealApp()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool RealApp::waitUntilActive(int timeoutMs)
{
    return waitUntil(
        [this] {
            const auto front = os::current().workspace().frontmostApplication();
            return front && front->pid == pid();
        },
        timeoutMs);
}

} // namespace qelt::test::x11
