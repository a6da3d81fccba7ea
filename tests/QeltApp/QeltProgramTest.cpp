// The real qelt program on an X11 desktop with a tray host: its icon is
// embedded in the tray, a second start hands its arguments over and exits (or, when it cannot, ends
// with an error and leaves the first one reachable), a click of either
// button on the icon opens its menu, which stays open while its rows change
// under it, and "退出 Qelt" in the tray menu ends
// it cleanly, as SIGTERM does when the session ends. On a desktop without a
// tray the settings window stands in for the tray menu. Runs under
// scripts/with-desktop.

#include "QeltApp/CommandLine.h"
#include "QeltApp/settings/UILanguageSetting.h"
#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/ProgramFixture.h"
#include "QeltApp/support/ScreenGrab.h"
#include "QeltCore/UserDefaults.h"
#include "common/CompositingManager.h"
#include "common/RunTool.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

using namespace qelt;

namespace
{

class QeltProgram : public test::ProgramFixture
{
protected:
    QeltProgram()
        : ProgramFixture({ QStringLiteral("trayer"), QStringLiteral("xdotool"), QStringLiteral("xwininfo") })
    {
    }

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Started without an OpenMP limit, as from a desktop session.
        environment.remove("OMP_THREAD_LIMIT");
        startTray();
    }

    // How a start that ends by itself ended, and what it printed.
    struct Ended {
        QProcess::ExitStatus status = QProcess::CrashExit;
        int code = -1;
        QString out;
        QString err;
    };

    // Starts qelt with these arguments and changes to its environment for
    // this start alone (an empty value removes the variable), and waits for
    // it to end; none when it went on running (it is killed).
    std::optional<Ended> startThatEnds(const QStringList& arguments, const QList<std::pair<QString, QString>>& changes)
    {
        const QProcessEnvironment saved = environment;
        for (const auto& [name, value] : changes) {
            if (value.isEmpty()) {
                environment.remove(name);
            } else {
                environment.insert(name, value);
            }
        }
        QProcess start;
        startProgram(start, arguments);
        environment = saved;
        if (!start.waitForFinished(15000)) {
            start.kill();
            start.waitForFinished(5000);
            return std::nullopt;
        }
        return Ended { start.exitStatus(), start.exitCode(), QString::fromUtf8(start.readAllStandardOutput()),
            QString::fromUtf8(start.readAllStandardError()) };
    }
};

} // namespace

TEST_F(QeltProgram, ShowsItsTrayIconHandsOverAndQuitsFromTheMenu)
{
    startProgram(qelt);
    ASSERT_TRUE(waitFor([] { return test::trayIcon().has_value(); })) << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return log().contains(QStringLiteral("辅助功能授权：")); }));
    EXPECT_EQ(qelt.state(), QProcess::Running);

    // It does not start itself again (only its recognition helper runs with
    // an OpenMP limit): the environment it began with is the one it was given.
    QFile processEnvironment(QStringLiteral("/proc/%1/environ").arg(qelt.processId()));
    ASSERT_TRUE(processEnvironment.open(QIODevice::ReadOnly));
    EXPECT_FALSE(processEnvironment.readAll().contains("OMP_THREAD_LIMIT"));
    QFile processName(QStringLiteral("/proc/%1/comm").arg(qelt.processId()));
    ASSERT_TRUE(processName.open(QIODevice::ReadOnly));
    EXPECT_EQ(processName.readAll().trimmed(), QByteArray("qelt"));
    // What only an icon imported from a PDF file or a diagnostics bundle
    // needs is not loaded at the start.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(qelt.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* library : { "libQt6Pdf", "libzip", "libqelt_pdf", "libqelt_zip" }) {
        EXPECT_FALSE(mapped.contains(library)) << library;
    }

    // A second start hands "--open-settings" to the running one and ends.
    QProcess second;
    startProgram(second, { "--open-settings" });
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("已装载")));
    // The running one opens its settings window.
    static const QRegularExpression settingsWindow(QStringLiteral("\"Qelt (设置|Settings)\""));
    EXPECT_TRUE(waitFor([] { return test::windowTree().contains(settingsWindow); }))
        << test::windowTree().toStdString() << log().toStdString();
    EXPECT_EQ(qelt.state(), QProcess::Running);

    // The tray menu opens on a right click; its last entry is "退出 Qelt",
    // chosen with the mouse once the menu shows.
    const std::optional<QRect> menu = test::openTrayMenu();
    ASSERT_TRUE(menu.has_value()) << test::windowTree().toStdString();
    test::clickAt(QPoint(menu->center().x(), menu->bottom() - 10));
    const bool quit = waitFor([&] { return qelt.state() == QProcess::NotRunning; });
    ASSERT_TRUE(quit) << log().toStdString();
    EXPECT_EQ(qelt.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(qelt.exitCode(), 0);
    EXPECT_FALSE(test::trayIcon().has_value());
}

// A right click on the icon as soon as it shows opens the menu while the
// launch still changes its rows (the keys read, the permission known), and a
// screen that locks meanwhile pauses Qelt, which changes them again: the menu
// stays open through all of it.
TEST_F(QeltProgram, TheTrayMenuOpenedAtOnceStaysOpenWhileItsRowsChange)
{
    // A screen locker on the session bus, the screen unlocked for now.
    QProcess& locker = launch(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(QELT_TEST_DATA_DIR "/../../QeltPlatform/data/fake-screensaver.py"),
            QStringLiteral("unlocked") });
    ASSERT_TRUE(waitFor([] {
        return test::runTool(QStringLiteral("dbus-send"),
            { "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.ScreenSaver" })
            .contains("boolean true");
    }));
    ASSERT_EQ(locker.state(), QProcess::Running) << "another screen locker holds the bus name";

    startProgram(qelt);
    ASSERT_TRUE(waitFor([] { return test::trayIcon().has_value(); })) << log().toStdString();
    const std::optional<QRect> menu = test::openTrayMenu();
    ASSERT_TRUE(menu.has_value()) << test::windowTree().toStdString() << log().toStdString();
    // The launch's last changes to the rows are in.
    ASSERT_TRUE(waitFor([&] {
        return log().contains(QStringLiteral("服务路由：")) && log().contains(QStringLiteral("辅助功能授权："));
    })) << log().toStdString();
    EXPECT_EQ(test::trayMenus(), QList<QRect> { *menu }) << test::windowTree().toStdString();

    // The screen locks: Qelt pauses, and its icon is drawn paused once the
    // rows have changed. The part of the icon above the menu tells.
    const std::optional<test::TrayIcon> icon = test::trayIcon();
    ASSERT_TRUE(icon.has_value());
    QRect iconArea = test::describeWindow(icon->window).area;
    iconArea.setBottom(std::min(iconArea.bottom(), menu->top() - 1));
    ASSERT_FALSE(iconArea.isEmpty()) << "the menu covers the icon";
    const QImage unpaused = test::grabScreen(iconArea);
    ASSERT_FALSE(unpaused.isNull());
    ASSERT_EQ(::kill(qint64(locker.processId()), SIGUSR1), 0);
    ASSERT_TRUE(waitFor([&] { return test::grabScreen(iconArea) != unpaused; })) << log().toStdString();
    EXPECT_EQ(test::trayMenus(), QList<QRect> { *menu }) << test::windowTree().toStdString();

    test::xdotool({ "key", "Escape" });
    EXPECT_TRUE(waitFor([] { return !test::trayMenu().has_value(); }));
}

TEST_F(QeltProgram, EndsCleanlyWhenTheSessionEndsIt)
{
    startProgram(qelt);
    ASSERT_TRUE(waitFor([&] {
        return log().contains(QStringLiteral("辅助功能授权：")) && test::trayIcon().has_value();
    })) << log().toStdString();
    // Logging out sends SIGTERM: the program quits as from its tray menu,
    // instead of dying on the signal, and its tray icon goes away.
    qelt.terminate();
    ASSERT_TRUE(qelt.waitForFinished(60000)) << log().toStdString();
    EXPECT_EQ(qelt.exitStatus(), QProcess::NormalExit) << log().toStdString();
    EXPECT_EQ(qelt.exitCode(), 0) << log().toStdString();
    EXPECT_FALSE(test::trayIcon().has_value());
}

TEST_F(QeltProgram, StartThatCannotHandOverEndsAndTheFirstStaysReachable)
{
    startProgram(qelt);
    ASSERT_TRUE(waitFor([&] {
        return log().contains(QStringLiteral("辅助功能授权：")) && test::trayIcon().has_value();
    })) << log().toStdString();

    // A running Qelt that does not answer: the later start neither becomes a
    // second Qelt nor takes the socket; it says why and ends with an error.
    ASSERT_EQ(::kill(qint64(qelt.processId()), SIGSTOP), 0);
    QProcess second;
    startProgram(second, { "--open-settings" });
    const bool ended = second.waitForFinished(15000);
    ASSERT_EQ(::kill(qint64(qelt.processId()), SIGCONT), 0);
    ASSERT_TRUE(ended) << "a second Qelt runs";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("没有应答")));

    // Arguments too long to hand over are refused the same way.
    QProcess longArguments;
    QStringList manyOptions;
    for (int count = 0; count < 5000; ++count) {
        manyOptions << QString::fromLatin1(CommandLine::openSettingsOption);
    }
    startProgram(longArguments, manyOptions);
    ASSERT_TRUE(longArguments.waitForFinished(15000)) << "a second Qelt runs";
    EXPECT_NE(longArguments.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(longArguments.readAllStandardError()).contains(QStringLiteral("参数太长")));

    // The first one still takes what a later start hands over.
    QProcess third;
    startProgram(third, { "--open-settings" });
    ASSERT_TRUE(third.waitForFinished(15000));
    EXPECT_EQ(third.exitCode(), 0) << third.readAllStandardError().toStdString();
    static const QRegularExpression settingsWindow(QStringLiteral("\"Qelt (设置|Settings)\""));
    EXPECT_TRUE(waitFor([] { return test::windowTree().contains(settingsWindow); }))
        << test::windowTree().toStdString() << log().toStdString();
    EXPECT_EQ(qelt.state(), QProcess::Running);
}

// "--help" prints the options in the interface's language and ends: it starts
// no Qelt, needs no display, and hands nothing to a running one (here one
// that could not answer a start that did).
TEST_F(QeltProgram, HelpPrintsTheOptionsAndStartsNothing)
{
    struct Case {
        const char* name;
        bool display;
        const char* language;
        const char* says;
    };
    const Case cases[] = {
        { "Chinese, on the desktop", true, "zh_CN.UTF-8", "--open-settings  打开设置窗口" },
        { "English, without a display", false, "en_US.UTF-8", "--open-settings  open the settings window" },
    };
    const auto askForHelp = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        const auto help = startThatEnds({ QStringLiteral("--help") },
            { { QStringLiteral("LANG"), QString::fromLatin1(c.language) },
                { QStringLiteral("DISPLAY"), c.display ? qEnvironmentVariable("DISPLAY") : QString() } });
        ASSERT_TRUE(help.has_value()) << "qelt --help kept running";
        EXPECT_EQ(help->status, QProcess::NormalExit);
        EXPECT_EQ(help->code, 0) << help->err.toStdString();
        EXPECT_TRUE(help->out.contains(QString::fromUtf8(c.says))) << help->out.toStdString();
        EXPECT_TRUE(help->out.contains(QStringLiteral("--help, -h"))) << help->out.toStdString();
    };
    for (const Case& c : cases) {
        askForHelp(c);
    }

    startProgram(qelt);
    ASSERT_TRUE(waitFor([&] {
        return log().contains(QStringLiteral("辅助功能授权：")) && test::trayIcon().has_value();
    })) << log().toStdString();
    ASSERT_EQ(::kill(qint64(qelt.processId()), SIGSTOP), 0);
    for (const Case& c : cases) {
        askForHelp(c);
    }
    ASSERT_EQ(::kill(qint64(qelt.processId()), SIGCONT), 0);
    EXPECT_EQ(qelt.state(), QProcess::Running);
}

// Any argument that is not one of the options is refused with the usage line
// and 2, before anything is handed over: nothing starts when no Qelt runs, and
// a running one is handed nothing (not even the known option beside it).
TEST_F(QeltProgram, UnknownOptionsAreRefusedWithTheUsageLine)
{
    struct Case {
        QStringList arguments;
        const char* language;
        const char* says;
    };
    const Case cases[] = {
        { { "--version" }, "zh_CN.UTF-8", "不认识的选项“--version”" },
        { { "--bogus" }, "en_US.UTF-8", "Unknown option “--bogus”" },
        { { "settings" }, "zh_CN.UTF-8", "不认识的选项“settings”" },
        { { "--open-settings", "-x" }, "en_US.UTF-8", "Unknown option “-x”" },
    };
    const auto refused = [&](const Case& c, const char* when) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString() + ", " + when);
        const auto start = startThatEnds(c.arguments, { { QStringLiteral("LANG"), QString::fromLatin1(c.language) } });
        ASSERT_TRUE(start.has_value()) << "it went on as Qelt";
        EXPECT_EQ(start->status, QProcess::NormalExit);
        EXPECT_EQ(start->code, 2) << start->err.toStdString();
        EXPECT_TRUE(start->err.contains(QString::fromUtf8(c.says))) << start->err.toStdString();
        const char* usage = QByteArray(c.language).startsWith("zh") ? "用法：qelt [选项]" : "Usage: qelt [option]";
        EXPECT_TRUE(start->err.contains(QString::fromUtf8(usage))) << start->err.toStdString();
        EXPECT_TRUE(start->out.isEmpty());
    };
    for (const Case& c : cases) {
        refused(c, "none running");
    }
    EXPECT_TRUE(runtime.isValid() && !QFile::exists(QDir(runtime.path()).filePath(QStringLiteral("qelt.sock"))))
        << "a refused start listened for later ones";

    startProgram(qelt);
    ASSERT_TRUE(waitFor([&] {
        return log().contains(QStringLiteral("辅助功能授权：")) && test::trayIcon().has_value();
    })) << log().toStdString();
    for (const Case& c : cases) {
        refused(c, "one running");
    }
    EXPECT_EQ(qelt.state(), QProcess::Running);
    static const QRegularExpression settingsWindow(QStringLiteral("\"Qelt (设置|Settings)\""));
    EXPECT_FALSE(test::windowTree().contains(settingsWindow)) << "the running one was handed an option";
}

// A DISPLAY that nobody serves (left by a remote login that ended), or none
// at all: one line in the interface language says so, and the start ends
// with 1 instead of Qt's abort.
TEST_F(QeltProgram, ADisplayThatCannotBeOpenedIsNamedInOneLine)
{
    // A display number with neither a server's socket nor its lock.
    int free = 150;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free))
        || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(free))) {
        ++free;
    }
    const QString nobodys = QStringLiteral(":%1").arg(free);
    struct Case {
        const char* name;
        QString display; // empty: unset
        const char* language;
        UILanguageSetting::Choice choice;
        QString says;
    };
    const Case cases[] = {
        { "Chinese session", nobodys, "zh_CN.UTF-8", UILanguageSetting::Choice::system,
            QStringLiteral("Qelt 打不开 X11 显示“%1”").arg(nobodys) },
        { "English session", nobodys, "en_US.UTF-8", UILanguageSetting::Choice::system,
            QStringLiteral("Qelt cannot open the X11 display “%1”").arg(nobodys) },
        { "English chosen in a Chinese session", nobodys, "zh_CN.UTF-8", UILanguageSetting::Choice::english,
            QStringLiteral("Qelt cannot open the X11 display “%1”").arg(nobodys) },
        { "Chinese chosen in an English session, no DISPLAY", QString(), "en_US.UTF-8",
            UILanguageSetting::Choice::chinese, QStringLiteral("Qelt 需要 X11 会话：没有设置 DISPLAY。") },
        { "English session, no DISPLAY", QString(), "en_US.UTF-8", UILanguageSetting::Choice::system,
            QStringLiteral("Qelt needs an X11 session: DISPLAY is not set.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            UserDefaults defaults(defaultsPath());
            UILanguageSetting::apply(c.choice, defaults);
        }
        const auto start = startThatEnds({ QString::fromLatin1(CommandLine::openSettingsOption) },
            { { QStringLiteral("LANG"), QString::fromLatin1(c.language) }, { QStringLiteral("DISPLAY"), c.display } });
        ASSERT_TRUE(start.has_value()) << "it went on without a display";
        const QString& printed = start->err;
        EXPECT_EQ(start->status, QProcess::NormalExit) << printed.toStdString();
        EXPECT_EQ(start->code, 1) << printed.toStdString();
        EXPECT_TRUE(printed.startsWith(c.says)) << printed.toStdString();
        EXPECT_EQ(printed.count(u'\n'), 1) << printed.toStdString();
    }
}

namespace
{

// The file of the font fontconfig gives for `pattern` ("sans-serif:lang=en").
QString fontFile(const QString& pattern)
{
    QProcess match;
    match.start(QStringLiteral("fc-match"), { QStringLiteral("-f"), QStringLiteral("%{file}"), pattern });
    return match.waitForFinished(10000) ? QString::fromLocal8Bit(match.readAllStandardOutput()) : QString();
}

// The font files a process has mapped, a line each.
QString fontsOf(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList fonts;
    for (const QString& line : QString::fromLocal8Bit(maps.readAll()).split(QLatin1Char('\n'))) {
        const QString file = line.section(QLatin1Char(' '), -1);
        if (file.startsWith(QLatin1String("/usr/share/fonts/")) && !fonts.contains(file)) {
            fonts << file;
        }
    }
    return fonts.join(QLatin1Char('\n'));
}

} // namespace

// On a Chinese system fontconfig prefers a CJK font, whose quotes and
// apostrophes are full-width: in an English interface they stood apart from
// their words ("the overlay’ s order"). An English interface is drawn in the
// font fontconfig gives English text.
TEST_F(QeltProgram, AnEnglishInterfaceOnAChineseSystemIsDrawnInTheFontOfEnglishText)
{
    const QString english = fontFile(QStringLiteral("sans-serif:lang=en"));
    ASSERT_FALSE(english.isEmpty());
    ASSERT_NE(english, fontFile(QStringLiteral("sans-serif:lang=zh-cn")))
        << "fontconfig gives Chinese and English text the same font here";
    {
        UserDefaults defaults(defaultsPath());
        UILanguageSetting::apply(UILanguageSetting::Choice::english, defaults);
    }
    environment.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
    startQelt();
    QProcess second;
    startProgram(second, { QString::fromLatin1(CommandLine::openSettingsOption) });
    ASSERT_TRUE(second.waitForFinished(10000));
    static const QRegularExpression englishSettings(QStringLiteral("\"Qelt Settings\""));
    ASSERT_TRUE(waitFor([] { return test::windowTree().contains(englishSettings); }))
        << test::windowTree().toStdString() << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return fontsOf(qelt.processId()).contains(english); }))
        << english.toStdString() << " is not among the fonts of qelt:\n"
        << fontsOf(qelt.processId()).toStdString();
}

namespace
{

class TrayClick : public test::OnEachDesktop<QeltProgram>
{
};

} // namespace

// A left click on the tray icon opens the same menu as a right click, one
// menu, in either language of the interface.
TEST_P(TrayClick, ALeftClickOnTheIconOpensTheMenuOfARightClick)
{
    struct Language {
        const char* name;
        UILanguageSetting::Choice choice;
    };
    const std::array<Language, 2> languages { Language { "Chinese", UILanguageSetting::Choice::chinese },
        Language { "English", UILanguageSetting::Choice::english } };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.name);
        {
            UserDefaults defaults(defaultsPath());
            UILanguageSetting::apply(language.choice, defaults);
        }
        startProgram(qelt);
        // Once the start has settled the menu's warnings: both clicks then
        // open the same rows.
        const qsizetype run = &language - languages.begin();
        ASSERT_TRUE(waitFor([&] {
            const QString text = log();
            return text.count(QStringLiteral("辅助功能授权：")) > run && text.count(QStringLiteral("服务路由：")) > run
                && test::trayIcon().has_value();
        })) << log().toStdString();

        const std::optional<QRect> left = test::openTrayMenu(1);
        ASSERT_TRUE(left.has_value()) << "a left click opened no menu\n" << test::windowTree().toStdString();
        EXPECT_EQ(test::trayMenus().size(), 1);
        test::xdotool({ "key", "Escape" });
        ASSERT_TRUE(waitFor([] { return !test::trayMenu().has_value(); }));

        const std::optional<QRect> right = test::openTrayMenu(3);
        ASSERT_TRUE(right.has_value()) << test::windowTree().toStdString();
        EXPECT_EQ(left->size(), right->size());
        test::xdotool({ "key", "Escape" });
        ASSERT_TRUE(waitFor([] { return !test::trayMenu().has_value(); }));

        qelt.terminate();
        ASSERT_TRUE(qelt.waitForFinished(60000));
        EXPECT_EQ(qelt.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(qelt.exitCode(), 0) << log().toStdString();
        ASSERT_TRUE(waitFor([] { return !test::trayIcon().has_value(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, TrayClick, ::testing::ValuesIn(test::desktopCases), test::desktopCaseName);

namespace
{

// A desktop with or without a tray host, qelt with or without a model service.
struct TrayCase {
    const char* name;
    bool tray;
    bool service;
    // Whether the settings window opens by itself at the start, and at a
    // later start without an option.
    bool opensAtStart;
    bool opensAtBareStart;
    // A tray host starts after qelt, before the later start.
    bool trayComesLater = false;
};

void PrintTo(const TrayCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string trayCaseName(const ::testing::TestParamInfo<TrayCase>& param)
{
    return param.param.name;
}

const TrayCase trayCases[] = {
    // The first step, setting up a service, is in the tray menu: with no tray
    // the window offers it, and a later start is the way back to it.
    { "NoTrayNoService", false, false, true, true },
    { "NoTrayWithAService", false, true, false, true },
    // With a tray nothing changes: the icon is where Qelt shows itself.
    { "TrayNoService", true, false, false, false },
    // A tray that comes later takes the icon, and then nothing changes either.
    { "TrayComesLater", false, false, true, false, true },
};

class WithOrWithoutTray : public test::ProgramFixture, public ::testing::WithParamInterface<TrayCase>
{
protected:
    WithOrWithoutTray()
        : ProgramFixture({ QStringLiteral("trayer"), QStringLiteral("xdotool"), QStringLiteral("xwininfo") })
    {
    }

    // Closes it as its user does, from the window manager (Alt+F4 in openbox).
    void closeSettings()
    {
        const std::optional<test::DesktopWindow> window = settingsWindow();
        ASSERT_TRUE(window.has_value());
        test::xdotool({ "windowactivate", "--sync", window->id });
        ASSERT_TRUE(waitFor([&] { return test::xdotool({ "getactivewindow" }).trimmed() == window->id; }));
        test::xdotool({ "key", "alt+F4" });
        ASSERT_TRUE(waitFor([] { return !settingsWindow().has_value(); })) << test::windowTree().toStdString();
    }

    // Whether the settings window shows within a while; waiting on what
    // should not come cannot fail on a busy machine, only take longer.
    static bool settingsShowSoon(bool expected)
    {
        return waitFor([] { return settingsWindow().has_value(); }, expected ? 30000 : 3000);
    }
};

} // namespace

TEST_P(WithOrWithoutTray, TheSettingsWindowStandsInForAMissingTray)
{
    const TrayCase& c = GetParam();
    if (c.tray) {
        ASSERT_NO_FATAL_FAILURE(startTray());
    }
    if (c.service) {
        ASSERT_NO_FATAL_FAILURE(useService(loopbackService()));
    }
    startProgram(qelt);
    // The launch is done and the services are read.
    ASSERT_TRUE(waitFor([&] {
        const QString text = log();
        return text.contains(QStringLiteral("辅助功能授权：")) && text.contains(QStringLiteral("服务路由："));
    })) << log().toStdString();
    if (c.tray) {
        ASSERT_TRUE(waitFor([] { return test::trayIcon().has_value(); })) << test::windowTree().toStdString();
    } else {
        EXPECT_TRUE(log().contains(QStringLiteral("桌面没有系统托盘"))) << log().toStdString();
    }

    EXPECT_EQ(settingsShowSoon(c.opensAtStart), c.opensAtStart)
        << "at the start\n"
        << test::windowTree().toStdString() << log().toStdString();
    if (settingsWindow()) {
        ASSERT_NO_FATAL_FAILURE(closeSettings());
    }
    if (c.trayComesLater) {
        ASSERT_NO_FATAL_FAILURE(startTray());
        ASSERT_TRUE(waitFor([] { return test::trayIcon().has_value(); })) << test::windowTree().toStdString();
    }

    // A later start without an option hands its (empty) arguments over and ends.
    QProcess second;
    startProgram(second);
    ASSERT_TRUE(second.waitForFinished(60000)) << "a second Qelt runs";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(settingsShowSoon(c.opensAtBareStart), c.opensAtBareStart)
        << "at a later start\n"
        << test::windowTree().toStdString() << log().toStdString();
    EXPECT_EQ(qelt.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Desktops, WithOrWithoutTray, ::testing::ValuesIn(trayCases), trayCaseName);
