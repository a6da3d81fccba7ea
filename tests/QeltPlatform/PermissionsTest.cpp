#include "QeltPlatform/support/AccessibilityBusTrust.h"
#include "QeltPlatform/support/AccessibilityTrustObserver.h"
#include "QeltPlatform/support/LaunchAtLogin.h"
#include "QeltPlatform/support/Permissions.h"

#include "QeltCore/UserDefaults.h"
#include "QeltPlatform/os/sim/SimClock.h"
#include "common/WaitUntil.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <thread>

using namespace qelt;
using namespace std::chrono_literals;

TEST(PermissionsTest, WaitingForTrust)
{
    struct Case {
        const char* name;
        Duration timeout;
        int trustedAfterPolls; // -1: never
        bool cancelAfterFirstSleep;
        bool expected;
        Duration elapsed;
    };
    const Case cases[] = {
        { "already trusted: no sleep", 10s, 0, false, true, 0s },
        { "zero time-out answers at once", 0s, -1, false, false, 0s },
        { "trusted after three polls", 10s, 3, false, true, 3s },
        { "never trusted: the deadline's answer", 2500ms, -1, false, false, 3s },
        { "cancelled: answers at once, no more polling", 10s, -1, true, false, 0s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os::sim::SimClock clock;
        const TimePoint start = clock.now();
        int polls = 0;
        auto trust = [&] { return c.trustedAfterPolls >= 0 && polls++ >= c.trustedAfterPolls; };
        CancelSource cancel;
        if (c.cancelAfterFirstSleep) {
            cancel.cancel();
        }
        auto task = Permissions::waitForAccessibility(clock, clock, 1s, c.timeout, cancel.token(), trust);
        ASSERT_TRUE(clock.runUntilReady(task));
        EXPECT_EQ(QCoro::waitFor(task), c.expected);
        EXPECT_EQ(clock.now() - start, c.elapsed);
    }
}

TEST(PermissionsTest, ScreenRecordingPromptAndSettingsCommands)
{
    EXPECT_EQ(Permissions::screenRecordingPrompt(false), Permissions::ScreenRecordingPrompt::systemDialog);
    EXPECT_EQ(Permissions::screenRecordingPrompt(true), Permissions::ScreenRecordingPrompt::openSettings);

    struct Case {
        const char* desktop;
        std::optional<QStringList> command;
    };
    const Case cases[] = {
        { "GNOME", QStringList { QStringLiteral("gnome-control-center"), QStringLiteral("universal-access") } },
        { "ubuntu:GNOME", QStringList { QStringLiteral("gnome-control-center"), QStringLiteral("universal-access") } },
        { "KDE", QStringList { QStringLiteral("systemsettings"), QStringLiteral("kcm_access") } },
        { "XFCE", QStringList { QStringLiteral("xfce4-accessibility-settings") } },
        { "openbox", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        EXPECT_EQ(Permissions::accessibilitySettingsCommand(QString::fromUtf8(c.desktop)), c.command);
    }
}

TEST(PermissionsTest, TrustFollowsTheAccessibilityBus)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        GTEST_SKIP() << "no session bus";
    }
    // The test desktop switches accessibility on; asking keeps it on.
    EXPECT_TRUE(Permissions::requestAccessibility());
    EXPECT_TRUE(Permissions::isAccessibilityTrusted());
    const QStringList lines = Permissions::diagnostics().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("bundle id : ")));
    EXPECT_EQ(lines[2], QStringLiteral("AX 授信   : ✅ 已授权"));
}

TEST(PermissionsTest, NoAccessibilityBusMeansNotTrusted)
{
    // A child with no session bus at all: the trust test answers false at once.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    env.insert(QStringLiteral("QELT_PERMISSIONS_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=PermissionsChild.*"), QStringLiteral("--gtest_also_run_disabled_tests") });
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    EXPECT_TRUE(child.readAllStandardOutput().contains("[  PASSED  ] 1 test"));
}

TEST(PermissionsChild, DISABLED_TrustWithoutBus)
{
    if (qEnvironmentVariableIsEmpty("QELT_PERMISSIONS_CHILD")) {
        GTEST_SKIP() << "runs as a child of NoAccessibilityBusMeansNotTrusted";
    }
    EXPECT_FALSE(Permissions::isAccessibilityTrusted());
    EXPECT_FALSE(Permissions::requestAccessibility());
    EXPECT_TRUE(Permissions::diagnostics().endsWith(QStringLiteral("AX 授信   : ❌ 未授权")));
    AccessibilityBusTrust trust;
    EXPECT_FALSE(QCoro::waitFor(trust.isTrusted()));
    trust.request();
}

namespace
{

// Points the standard configuration folder at a temporary home for one test.
class TemporaryHome
{
public:
    TemporaryHome()
        : m_old(qgetenv("HOME"))
    {
        qputenv("HOME", m_dir.path().toUtf8());
    }
    ~TemporaryHome()
    {
        qputenv("HOME", m_old);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

QByteArray readEntry()
{
    QFile file(LaunchAtLogin::entryPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(LaunchAtLoginTest, SwitchingTheAutostartEntry)
{
    TemporaryHome home;
    EXPECT_TRUE(LaunchAtLogin::entryPath().startsWith(QString::fromUtf8(qgetenv("HOME"))));
    EXPECT_EQ(LaunchAtLogin::state(), LaunchAtLogin::State::disabled);
    EXPECT_TRUE(LaunchAtLogin::set(false).has_value());

    ASSERT_TRUE(LaunchAtLogin::set(true).has_value());
    EXPECT_EQ(LaunchAtLogin::state(), LaunchAtLogin::State::enabled);
    EXPECT_TRUE(LaunchAtLogin::isOn());
    EXPECT_TRUE(readEntry().contains("\nExec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"\n"));

    ASSERT_TRUE(LaunchAtLogin::set(false).has_value());
    EXPECT_FALSE(QFileInfo::exists(LaunchAtLogin::entryPath()));
    EXPECT_EQ(LaunchAtLogin::state(), LaunchAtLogin::State::disabled);

    // An entry the desktop or the user hid counts as off and is left alone.
    {
        QFile file(LaunchAtLogin::entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nExec=qelt\nHidden=true\n");
    }
    EXPECT_EQ(LaunchAtLogin::state(), LaunchAtLogin::State::disabled);
    EXPECT_TRUE(LaunchAtLogin::set(false).has_value());
    EXPECT_TRUE(QFileInfo::exists(LaunchAtLogin::entryPath()));
}

TEST(LaunchAtLoginTest, FirstLaunchSwitchesOnOnlyOnce)
{
    TemporaryHome home;
    UserDefaults defaults;
    LaunchAtLogin::enableOnFirstLaunch(defaults);
    EXPECT_EQ(defaults.boolValue(LaunchAtLogin::defaultAppliedKey), true);
    EXPECT_TRUE(LaunchAtLogin::isOn());
    ASSERT_TRUE(LaunchAtLogin::set(false).has_value());
    LaunchAtLogin::enableOnFirstLaunch(defaults);
    EXPECT_FALSE(LaunchAtLogin::isOn());
}

TEST(LaunchAtLoginTest, ExecLineQuotesEveryPath)
{
    struct Case {
        const char* path;
        const char* exec;
    };
    const Case cases[] = {
        { "/usr/bin/qelt", "Exec=\"/usr/bin/qelt\"" },
        { "/home/a b/qelt", "Exec=\"/home/a b/qelt\"" },
        { "/opt/$HOME/`id`/qelt", "Exec=\"/opt/\\\\$HOME/\\\\`id\\\\`/qelt\"" },
        { "/opt/\"q\"/qelt", "Exec=\"/opt/\\\\\"q\\\\\"/qelt\"" },
        { "/opt/back\\slash", "Exec=\"/opt/back\\\\\\\\slash\"" },
        { "/opt/100%/qelt", "Exec=\"/opt/100%%/qelt\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QByteArray entry = LaunchAtLogin::desktopEntry(QString::fromUtf8(c.path));
        EXPECT_TRUE(entry.contains(QByteArray("\n") + c.exec + "\n")) << entry.toStdString();
    }
}

TEST(AccessibilityTrustObserverTest, ToldOfEveryChangeOfTheSwitch)
{
    // Switching accessibility off would disturb the other desktop tests, so
    // the switching runs in a child with a session bus (and accessibility bus)
    // of its own.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()) {
        GTEST_SKIP() << "no dbus-run-session";
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QELT_TRUST_OBSERVER_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral("dbus-run-session"),
        { QStringLiteral("--"), QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=AccessibilityTrustObserverChild.*"),
            QStringLiteral("--gtest_also_run_disabled_tests") });
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

namespace
{

// The session bus held still for a while, as a busy machine holds it: what
// is asked of the accessibility bus's launcher meanwhile (and what it asks of
// the desktop's settings before it answers) goes through only after. It is
// let go from a thread of its own, as a blocking question does not serve the
// event loop.
class BusHeldStill
{
public:
    explicit BusHeldStill(std::chrono::milliseconds length)
    {
        const QDBusReply<uint> pid
            = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.DBus"));
        EXPECT_TRUE(pid.isValid()) << pid.error().message().toStdString();
        if (!pid.isValid()) {
            return;
        }
        m_pid = pid_t(pid.value());
        EXPECT_EQ(::kill(m_pid, SIGSTOP), 0);
        m_release = std::thread([this, length] {
            std::this_thread::sleep_for(length);
            ::kill(m_pid, SIGCONT);
        });
    }
    ~BusHeldStill()
    {
        if (m_release.joinable()) {
            m_release.join();
        }
    }
    BusHeldStill(const BusHeldStill&) = delete;
    BusHeldStill& operator=(const BusHeldStill&) = delete;

private:
    pid_t m_pid = 0;
    std::thread m_release;
};

// Longer than a question to the bus was once given before it counted as
// unanswered.
constexpr std::chrono::milliseconds busyBus { 1500 };

} // namespace

TEST(AccessibilityTrustObserverChild, DISABLED_SwitchOnAndOff)
{
    if (qEnvironmentVariableIsEmpty("QELT_TRUST_OBSERVER_CHILD")) {
        GTEST_SKIP() << "runs as a child of AccessibilityTrustObserverTest";
    }
    auto setSwitch = [](const char* property, bool on) {
        QProcess::execute(QStringLiteral("dbus-send"),
            { QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.a11y.Bus"),
                QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:") + QString::fromLatin1(property),
                QStringLiteral("variant:boolean:") + (on ? QStringLiteral("true") : QStringLiteral("false")) });
    };
    // The first query starts the accessibility bus of this session.
    setSwitch("IsEnabled", false);
    ASSERT_FALSE(Permissions::isAccessibilityTrusted());

    int told = 0;
    AccessibilityTrustObserver observer([&] { ++told; });
    ASSERT_TRUE(observer.isWatching());

    // The request is answered by the bus, however long a busy machine keeps
    // it from answering.
    {
        const BusHeldStill busy(busyBus);
        EXPECT_TRUE(Permissions::requestAccessibility());
    }
    EXPECT_TRUE(test::waitUntil([&] { return told == 1; }));
    EXPECT_TRUE(Permissions::isAccessibilityTrusted());

    // The screen-reader switch grants nothing and is not told.
    setSwitch("ScreenReaderEnabled", true);
    setSwitch("IsEnabled", false);
    EXPECT_TRUE(test::waitUntil([&] { return told == 2; }));
    test::serveEventsFor(200);
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(Permissions::isAccessibilityTrusted());

    // The platform's question answers from the event loop, and its request
    // switches the bus on without waiting for it.
    AccessibilityBusTrust trust;
    EXPECT_FALSE(QCoro::waitFor(trust.isTrusted()));
    trust.request();
    EXPECT_TRUE(test::waitUntil([&] { return told == 3; }));
    // Its question waits for a busy bus's answer rather than taking the
    // silence for no.
    {
        const BusHeldStill busy(busyBus);
        EXPECT_TRUE(QCoro::waitFor(trust.isTrusted()));
    }
    EXPECT_TRUE(Permissions::isAccessibilityTrusted());
}
