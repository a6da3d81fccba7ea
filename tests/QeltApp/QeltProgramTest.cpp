// The real qelt program on an X11 desktop with a tray host: its icon is
// embedded in the tray, a second start hands its arguments over and exits, and
// "退出 Qelt" in the tray menu ends it cleanly. Runs under scripts/with-desktop.

#include "common/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Runs a command to its end and returns its standard output.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The conditions ask other processes: looked at every 100 ms.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 15000)
{
    return qelt::test::waitUntil(condition, timeoutMs, 100);
}

// The window embedded in the tray host's panel whose class is qelt, with its
// position on the screen.
struct TrayIcon {
    QString window;
    int x = 0;
    int y = 0;
};

std::optional<TrayIcon> trayIcon()
{
    const QString tree = run(QStringLiteral("xwininfo"), { "-root", "-tree" });
    const QStringList lines = tree.split(QLatin1Char('\n'));
    int panelIndent = -1;
    static const QRegularExpression windowLine(
        QStringLiteral(R"(^(\s*)(0x[0-9a-f]+) .*\("qelt" "Qelt"\)\s+\d+x\d+\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))"));
    for (const QString& line : lines) {
        const int indent = int(line.size() - line.trimmed().size());
        if (line.contains(QStringLiteral("(\"panel\" \"trayer\")"))) {
            panelIndent = indent;
            continue;
        }
        if (panelIndent >= 0 && indent <= panelIndent) {
            panelIndent = -1;
        }
        const auto match = windowLine.match(line);
        if (panelIndent >= 0 && match.hasMatch()) {
            return TrayIcon { match.captured(2), match.captured(3).toInt(), match.captured(4).toInt() };
        }
    }
    return std::nullopt;
}

class QeltProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "no X display: run the suite under scripts/with-desktop";
        }
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
            GTEST_SKIP() << "no tray host: run scripts/bootstrap";
        }
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(runtime.isValid());
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("LANG", "zh_CN.UTF-8");
        environment.remove("OMP_THREAD_LIMIT");

        tray.start(QStringLiteral("trayer"),
            { "--edge", "top", "--align", "right", "--widthtype", "request", "--expand", "false", "--transparent",
                "false", "--SetDockType", "true" });
        ASSERT_TRUE(tray.waitForStarted());
        ASSERT_TRUE(waitFor([] { return run("xwininfo", { "-root", "-tree" }).contains("(\"panel\" \"trayer\")"); }));
    }

    void TearDown() override
    {
        for (QProcess* process : { &qelt, &tray }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    void startQelt(QProcess& process, const QStringList& arguments = {})
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QELT_BINARY_DIR "/src/QeltApp/qelt"), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    // The first process's log so far; reading the pipe keeps it from filling.
    QString log()
    {
        qelt.waitForReadyRead(50);
        output += QString::fromUtf8(qelt.readAllStandardError());
        return output;
    }

    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcessEnvironment environment;
    QProcess tray;
    QProcess qelt;
    QString output;
};

} // namespace

TEST_F(QeltProgram, ShowsItsTrayIconHandsOverAndQuitsFromTheMenu)
{
    startQelt(qelt);
    std::optional<TrayIcon> icon;
    ASSERT_TRUE(waitFor([&] {
        icon = trayIcon();
        return icon.has_value();
    })) << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return log().contains(QStringLiteral("辅助功能授权：")); }));
    EXPECT_EQ(qelt.state(), QProcess::Running);

    // Started without an OpenMP limit, it runs with one thread per team.
    QFile processEnvironment(QStringLiteral("/proc/%1/environ").arg(qelt.processId()));
    ASSERT_TRUE(processEnvironment.open(QIODevice::ReadOnly));
    EXPECT_TRUE(processEnvironment.readAll().split('\0').contains("OMP_THREAD_LIMIT=1"));

    // A second start hands "--open-settings" to the running one and ends.
    QProcess second;
    startQelt(second, { "--open-settings" });
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("已装载")));
    // The running one opens its settings window.
    static const QRegularExpression settingsWindow(QStringLiteral("\"Qelt (设置|Settings)\""));
    EXPECT_TRUE(waitFor([] {
        return run("xwininfo", { "-root", "-tree" }).contains(settingsWindow);
    })) << run("xwininfo", { "-root", "-tree" }).toStdString()
        << log().toStdString();
    EXPECT_EQ(qelt.state(), QProcess::Running);

    // The tray menu opens on a right click; its last entry is "退出 Qelt". A
    // busy machine may open the menu after the keys were sent: the menu is
    // then closed and opened again.
    run("xdotool", { "mousemove", QString::number(icon->x + 8), QString::number(icon->y + 8) });
    bool quit = false;
    for (int attempt = 0; attempt < 3 && !quit; ++attempt) {
        run("xdotool", { "click", "3" });
        QThread::msleep(500 + 500 * attempt);
        run("xdotool", { "key", "Up" });
        run("xdotool", { "key", "Return" });
        quit = qelt.waitForFinished(4000);
        if (!quit) {
            run("xdotool", { "key", "Escape" });
        }
    }
    ASSERT_TRUE(quit) << log().toStdString();
    EXPECT_EQ(qelt.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(qelt.exitCode(), 0);
    EXPECT_FALSE(trayIcon().has_value());
}
