#include "QeltApp/DisplayLoss.h"

#include "QeltApp/TerminationSignals.h"
#include "QeltCore/Log.h"
#include "QeltPlatform/os/x11/X11ServerLoss.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <utility>

#include <unistd.h>

namespace qelt
{

namespace
{

std::function<void()> g_endRun;
QtMessageHandler g_previous = nullptr;
bool g_ending = false;

bool onMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && application->thread() == QThread::currentThread();
}

// What the end of main does after the event loop, then the end of the
// process, without the static destructors: with 1 when the X server's end
// ended the run, with 0 when the session had asked it to end anyway.
[[noreturn]] void endRunAndExit()
{
    g_ending = true;
    if (const std::function<void()> endRun = std::exchange(g_endRun, nullptr)) {
        endRun();
    }
    std::fflush(nullptr);
    ::_exit(TerminationSignals::arrived() ? 0 : 1);
}

// Qt's X11 platform says this right before it calls exit(1).
void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_previous) {
        g_previous(type, context, message);
    }
    if (type != QtWarningMsg || !message.startsWith(QLatin1String("The X11 connection broke")) || g_ending || !g_endRun
        || !onMainThread()) {
        return;
    }
    log::write(QStringLiteral("Qt 与 X 服务器的连接断了（会话已结束？），Qelt 收尾后退出"));
    endRunAndExit();
}

} // namespace

DisplayLoss::DisplayLoss(std::function<void()> endRun)
{
    g_endRun = std::move(endRun);
    g_ending = false;
    os::x11::handleServerLoss([] { TerminationSignals::notify(TerminationSignals::displayLost); });
    g_previous = qInstallMessageHandler(handleMessage);
}

void DisplayLoss::endIfLost() const
{
    if (os::x11::serverLost()) {
        endRunAndExit();
    }
}

DisplayLoss::~DisplayLoss()
{
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    g_endRun = nullptr;
}

} // namespace qelt
