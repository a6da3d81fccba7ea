#include "QeltPlatform/desktop/AppMonitor.h"

#include "SimFixture.h"

using namespace qelt;
using namespace std::chrono_literals;

namespace
{

class AppMonitorTest : public test::SimDesktopTest
{
protected:
    os::sim::SimAppPtr add(const QString& bundleId, qint32 pid, const QString& name = QStringLiteral("App"))
    {
        return desktop->addApp(bundleId, name, pid);
    }
};

TEST_F(AppMonitorTest, StartTakesTheFrontApplicationAndFollowsActivations)
{
    auto editor = add(QStringLiteral("org.xfce.mousepad"), 10, QStringLiteral("Mousepad"));
    auto browser = add(QStringLiteral("firefox-esr"), 20, QStringLiteral("Firefox ESR"));
    desktop->setFrontmost(editor);

    AppMonitor monitor;
    QList<std::pair<AppInfo, qint32>> reported;
    monitor.onActivate = [&](const AppInfo& info, qint32 pid) {
        // The state is updated before the callback runs.
        EXPECT_EQ(monitor.current, info);
        reported.append({ info, pid });
    };
    monitor.start();
    EXPECT_EQ(monitor.current, (AppInfo { QStringLiteral("org.xfce.mousepad"), QStringLiteral("Mousepad") }));
    EXPECT_EQ(monitor.currentPID, 10);

    desktop->activate(browser);
    desktop->activate(editor);
    EXPECT_EQ(monitor.recentApps, (QStringList { QStringLiteral("org.xfce.mousepad"), QStringLiteral("firefox-esr") }));
    ASSERT_EQ(reported.size(), 3);
    EXPECT_EQ(reported[1].first.bundleId, QStringLiteral("firefox-esr"));
    EXPECT_EQ(reported[1].second, 20);

    monitor.stop();
    EXPECT_EQ(desktop->simWorkspace().observerCount(), 0);
    desktop->activate(browser);
    EXPECT_EQ(reported.size(), 3);
    EXPECT_EQ(monitor.currentPID, 10); // the last values stay after stopping
}

TEST_F(AppMonitorTest, RecentApplicationsKeepTheLastTenWithoutDuplicates)
{
    AppMonitor monitor;
    monitor.start();
    QStringList expected;
    for (int i = 1; i <= 11; ++i) {
        const QString id = QStringLiteral("app.%1").arg(i);
        desktop->activate(add(id, 100 + i));
        expected.prepend(id);
    }
    EXPECT_EQ(monitor.recentApps, expected.mid(0, 10));
    EXPECT_EQ(monitor.recentApps.first(), QStringLiteral("app.11"));
}

TEST_F(AppMonitorTest, ApplicationsWithoutIdentityAreIgnoredAndMissingNamesAreEmpty)
{
    AppMonitor monitor;
    int calls = 0;
    monitor.onActivate = [&](const AppInfo&, qint32) { ++calls; };
    monitor.start();
    EXPECT_FALSE(monitor.current);
    EXPECT_FALSE(monitor.focusedWindowTitle());

    desktop->activate(add(QString(), 5));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(monitor.current);

    desktop->activate(add(QStringLiteral("org.example.nameless"), 6, QString()));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(monitor.current, (AppInfo { QStringLiteral("org.example.nameless"), QString() }));
}

TEST_F(AppMonitorTest, WindowTitleComesFromTheWindowManagerElseFromAccessibility)
{
    auto editor = add(QStringLiteral("org.xfce.mousepad"), 10);
    editor->windowTitle = QStringLiteral("note.txt - Mousepad");
    desktop->setFrontmost(editor);
    AppMonitor monitor;
    monitor.start();
    EXPECT_EQ(monitor.focusedWindowTitle(), QStringLiteral("note.txt - Mousepad"));

    editor->windowTitle.reset();
    auto window = std::make_shared<os::sim::SimElement>(10);
    window->attributes[QStringLiteral("AXTitle")] = QStringLiteral("from accessibility");
    editor->element->attributes[QStringLiteral("AXFocusedWindow")] = os::ElementRef(window);
    EXPECT_EQ(monitor.focusedWindowTitle(), QStringLiteral("from accessibility"));

    editor->element->attributes.clear();
    EXPECT_FALSE(monitor.focusedWindowTitle());
}

TEST_F(AppMonitorTest, ALateActivationAfterTheMonitorIsGoneDoesNothing)
{
    auto app = add(QStringLiteral("org.example.a"), 1);
    {
        AppMonitor monitor;
        monitor.start();
    }
    EXPECT_EQ(desktop->simWorkspace().observerCount(), 0);
    desktop->activate(app); // must not touch the destroyed monitor
}

class SecureInputWatcherTest : public test::SimDesktopTest
{
protected:
    void SetUp() override
    {
        desktop->setFrontmost(app);
        watcher.onChange = [this](bool on) { changes.append(on); };
    }

    void focusPassword()
    {
        desktop->focusTextField(app, QStringLiteral("hunter2"), QStringLiteral("AXSecureTextField"));
    }
    void focusPlainField()
    {
        desktop->focusTextField(app, QStringLiteral("hello"));
    }

    os::sim::SimAppPtr app = desktop->addApp(QStringLiteral("org.example.login"), QStringLiteral("Login"), 42);
    SecureInputWatcher watcher { 1500ms };
    QList<bool> changes;
};

TEST_F(SecureInputWatcherTest, ReportsOnlyChangesAtItsInterval)
{
    focusPassword();
    watcher.start();
    EXPECT_EQ(changes, QList<bool> { true }); // already on at start: reported at once
    EXPECT_TRUE(watcher.isActive);

    clock().advance(1500ms);
    EXPECT_EQ(changes, QList<bool> { true }); // still on: nothing

    focusPlainField();
    clock().advance(1499ms);
    EXPECT_EQ(changes.size(), 1);
    clock().advance(1ms);
    EXPECT_EQ(changes, (QList<bool> { true, false }));
    EXPECT_FALSE(watcher.isActive);
}

TEST_F(SecureInputWatcherTest, ALockedScreenCountsAsSecureInput)
{
    focusPlainField();
    watcher.start();
    EXPECT_TRUE(changes.isEmpty()); // off at start: nothing reported
    desktop->simWorkspace().screenLocked = true;
    clock().advance(1500ms);
    desktop->simWorkspace().screenLocked = false;
    clock().advance(1500ms);
    EXPECT_EQ(changes, (QList<bool> { true, false }));
}

TEST_F(SecureInputWatcherTest, StoppedOrRestartedWatchersTickOnce)
{
    focusPassword();
    watcher.start();
    watcher.stop();
    focusPlainField();
    clock().advance(10s);
    EXPECT_EQ(changes, QList<bool> { true });

    // A change handler that restarts the watcher must not leave two tick chains.
    watcher.onChange = [this](bool on) {
        changes.append(on);
        watcher.start();
    };
    watcher.start();
    focusPassword();
    clock().advance(1500ms);
    EXPECT_EQ(changes, (QList<bool> { true, false, true }));
    const qint64 start = nowMs();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(clock().advanceToNext()) << "the watcher stopped ticking";
    }
    // Ten ticks took ten intervals: one chain, not two.
    EXPECT_EQ(nowMs() - start, 15000);
    EXPECT_EQ(changes, (QList<bool> { true, false, true }));
}

} // namespace
