#include "QeltApp/Relaunch.h"

#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace qelt::Relaunch
{

namespace
{

struct ProcessState {
    char state = 0;
    QByteArray startTime;
};

// /proc/<pid>/stat: "pid (comm) state ppid …", field 22 the start time. The
// command name may hold spaces and parentheses: fields count from the last ")".
std::optional<ProcessState> readStat(qint64 pid)
{
    if (pid <= 0) {
        return std::nullopt;
    }
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray stat = file.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // After the name: state is field 3, start time field 22.
    constexpr qsizetype kState = 0;
    constexpr qsizetype kStartTime = 22 - 3;
    if (fields.size() <= kStartTime || fields[kState].isEmpty()) {
        return std::nullopt;
    }
    return ProcessState { fields[kState].at(0), fields[kStartTime] };
}

} // namespace

std::expected<void, QString> relaunch(const Starter& start, const std::function<void()>& quit)
{
    const QString program = QCoreApplication::applicationFilePath();
    // The new process inherits the environment as it is at the start.
    const QByteArray former = qgetenv(replacesVariable);
    qputenv(replacesVariable, processMark(QCoreApplication::applicationPid()).toLatin1());
    const bool started = start && start(program, {});
    if (former.isNull()) {
        qunsetenv(replacesVariable);
    } else {
        qputenv(replacesVariable, former);
    }
    if (!started) {
        log::write(QStringLiteral("无法启动新的 Qelt：") + program);
        return std::unexpected(TrApp::tr("没能启动新的 Qelt，当前这个继续运行。"));
    }
    if (quit) {
        quit();
    }
    return {};
}

QString processMark(qint64 pid)
{
    const auto stat = readStat(pid);
    return QStringLiteral("%1:%2").arg(pid).arg(stat ? QString::fromLatin1(stat->startTime) : QString());
}

bool isRunning(const QString& mark)
{
    const qsizetype colon = mark.indexOf(QLatin1Char(':'));
    bool ok = false;
    const qint64 pid = mark.left(colon).toLongLong(&ok);
    if (colon <= 0 || !ok) {
        return false;
    }
    const auto stat = readStat(pid);
    if (!stat || stat->state == 'Z' || stat->state == 'X') {
        return false;
    }
    return QString::fromLatin1(stat->startTime) == mark.mid(colon + 1);
}

Wait waitForPredecessor(std::chrono::milliseconds timeout, std::chrono::milliseconds poll)
{
    const QByteArray mark = qgetenv(replacesVariable);
    if (mark.isNull()) {
        return Wait::notAReplacement;
    }
    qunsetenv(replacesVariable);
    const QDeadlineTimer deadline(timeout);
    while (isRunning(QString::fromLatin1(mark))) {
        if (deadline.hasExpired()) {
            log::write(QStringLiteral("要替换的 Qelt 仍在运行：") + QString::fromLatin1(mark));
            return Wait::timedOut;
        }
        QThread::msleep(static_cast<unsigned long>(poll.count()));
    }
    return Wait::predecessorEnded;
}

} // namespace qelt::Relaunch
