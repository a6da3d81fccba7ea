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
    SecureInputWatcher watcher { 30s };
    QList<bool> changes;
};

// Each word from the desktop is looked at once the burst it comes in has
// settled; nothing else is looked at until the safety net's interval.
TEST_F(SecureInputWatcherTest, ReportsChangesAsTheDesktopAnnouncesThem)
{
    focusPassword();
    watcher.start();
    EXPECT_EQ(changes, QList<bool> { true }); // already on at start: reported at once
    EXPECT_TRUE(watcher.isActive);

    struct Step {
        const char* name;
        std::function<void()> change;
        bool secure;
    };
    const Step steps[] = {
        { "the focus moves to a plain field", [&] { focusPlainField(); }, false },
        { "the focus moves to a password field", [&] { focusPassword(); }, true },
        { "another application comes to the front",
            [&] {
                auto other = desktop->addApp(QStringLiteral("org.example.notes"), QStringLiteral("Notes"), 43);
                desktop->focusTextField(other, QStringLiteral("notes"));
                desktop->activate(other);
            },
            false },
        { "the screen locks", [&] { desktop->simWorkspace().setScreenLocked(true); }, true },
        { "the screen unlocks", [&] { desktop->simWorkspace().setScreenLocked(false); }, false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const qsizetype before = changes.size();
        step.change();
        clock().advance(SecureInputWatcher::settleTime - 1ms);
        EXPECT_EQ(changes.size(), before);
        clock().advance(1ms);
        ASSERT_EQ(changes.size(), before + 1);
        EXPECT_EQ(changes.back(), step.secure);
        EXPECT_EQ(watcher.isActive, step.secure);
    }

    // A burst of focus events is one look.
    const int lookups = desktop->simAccessibility().focusLookups;
    for (int i = 0; i < 5; ++i) {
        focusPlainField();
    }
    clock().advance(SecureInputWatcher::settleTime);
    EXPECT_EQ(desktop->simAccessibility().focusLookups, lookups + 1);
}

// What changes without a word from the desktop is seen by the safety net, and
// at rest nothing else wakes the watcher.
TEST_F(SecureInputWatcherTest, TheSafetyNetSeesWhatNoEventAnnounced)
{
    focusPlainField();
    watcher.start();
    EXPECT_TRUE(changes.isEmpty()); // off at start: nothing reported
    // Focused behind the desktop's back: no focus event.
    app->focused = std::make_shared<os::sim::SimTextField>(
        *desktop, app->info.pid, QStringLiteral("hunter2"), QStringLiteral("AXSecureTextField"));
    const qint64 start = nowMs();
    ASSERT_TRUE(clock().advanceToNext());
    EXPECT_EQ(nowMs() - start, 30000);
    EXPECT_EQ(changes, QList<bool> { true });
}

TEST_F(SecureInputWatcherTest, StoppedOrRestartedWatchersTickOnce)
{
    focusPassword();
    watcher.start();
    watcher.stop();
    focusPlainField();
    desktop->simWorkspace().setScreenLocked(true);
    clock().advance(100s);
    EXPECT_EQ(changes, QList<bool> { true });
    desktop->simWorkspace().setScreenLocked(false);

    // A change handler that restarts the watcher must not leave two tick chains.
    watcher.onChange = [this](bool on) {
        changes.append(on);
        watcher.start();
    };
    watcher.start();
    focusPassword();
    clock().advance(SecureInputWatcher::settleTime);
    EXPECT_EQ(changes, (QList<bool> { true, false, true }));
    // One look per interval: one chain, not two.
    const int before = desktop->simAccessibility().focusLookups;
    clock().advance(30s);
    const int perLook = desktop->simAccessibility().focusLookups - before;
    ASSERT_GT(perLook, 0) << "the watcher stopped ticking";
    clock().advance(300s);
    EXPECT_EQ(desktop->simAccessibility().focusLookups - before, 11 * perLook);
    EXPECT_EQ(changes, (QList<bool> { true, false, true }));
    // Stopped, it hears nothing more from the desktop.
    watcher.stop();
    focusPlainField();
    clock().advance(100s);
    EXPECT_EQ(changes, (QList<bool> { true, false, true }));
}

} // namespace
