#include "QeltPlatform/input/HotkeyMonitor.h"

#include "SimFixture.h"
#include "common/TestEnvironment.h"

using namespace qelt;

namespace
{

using Shortcut = HotkeyMonitor::Shortcut;

class HotkeyMonitorTest : public test::SimDesktopTest
{
protected:
    os::sim::SimHotkeys& hotkeys()
    {
        return desktop->simHotkeys();
    }
    QList<quint32> attemptedIDs() const
    {
        QList<quint32> ids;
        for (const auto& [id, registration] : desktop->simHotkeys().attempts) {
            ids << id;
        }
        return ids;
    }
};

TEST_F(HotkeyMonitorTest, IdentifiersComeFromOneCounterAndAreNeverReused)
{
    const quint32 first = HotkeyMonitor::nextID();
    HotkeyMonitor monitor;
    HotkeyMonitor other;
    EXPECT_TRUE(monitor.registerShortcut(Shortcut::rewrite(), [] {}));
    EXPECT_TRUE(monitor.registerShortcut(
        Shortcut::screenshotTranslate(), [] {}, [] {}));
    EXPECT_TRUE(other.registerShortcut(Shortcut { Shortcut::d, Shortcut::control }, [] {}));
    monitor.unregisterAll();
    EXPECT_TRUE(monitor.ownedIDs().isEmpty());
    EXPECT_TRUE(monitor.registerShortcut(Shortcut::rewrite(), [] {}));
    EXPECT_TRUE(monitor.registerShortcut(Shortcut::screenshotTranslate(), [] {}));

    EXPECT_EQ(attemptedIDs(), (QList<quint32> { first, first + 1, first + 2, first + 3, first + 4 }));
    EXPECT_EQ(monitor.ownedIDs(), (QList<quint32> { first + 3, first + 4 }));
    // The other monitor's shortcut was left alone.
    EXPECT_EQ(other.ownedIDs(), QList<quint32> { first + 2 });
    EXPECT_EQ(hotkeys().registered().size(), 3u);
    EXPECT_EQ(hotkeys().registered().at(first + 3), (os::sim::SimHotkeys::Registration { 15, 2048 }));
    other.unregisterAll();
}

TEST_F(HotkeyMonitorTest, RefusedShortcutIsLoggedKeepsNothingAndUsesUpItsIdentifier)
{
    test::LogCapture log;
    hotkeys().taken.insert({ Shortcut::r, Shortcut::option });
    const quint32 first = HotkeyMonitor::nextID();
    HotkeyMonitor monitor;
    int pressed = 0;
    EXPECT_FALSE(monitor.registerShortcut(Shortcut::rewrite(), [&] { ++pressed; }));
    EXPECT_EQ(log.lines(),
        QStringList { QStringLiteral("[qelt] 热键注册失败（keyCode 15，可能已被其他 app 占用），status=-9878") });
    EXPECT_TRUE(monitor.ownedIDs().isEmpty());
    EXPECT_TRUE(hotkeys().registered().empty());
    // An event for the refused identifier reaches no handler.
    hotkeys().deliver(first, true);
    EXPECT_EQ(pressed, 0);

    EXPECT_TRUE(monitor.registerShortcut(Shortcut::screenshotTranslate(), [&] { ++pressed; }));
    EXPECT_EQ(monitor.ownedIDs(), QList<quint32> { first + 1 });
    monitor.unregisterAll();
}

TEST_F(HotkeyMonitorTest, PressAndReleaseReachTheirHandlers)
{
    HotkeyMonitor monitor;
    QStringList calls;
    ASSERT_TRUE(monitor.registerShortcut(Shortcut::rewrite(), [&] { calls << "rewrite"; }));
    ASSERT_TRUE(monitor.registerShortcut(
        Shortcut::screenshotTranslate(), [&] { calls << "shot"; }, [&] { calls << "shot up"; }));

    EXPECT_TRUE(hotkeys().press(Shortcut::r, Shortcut::option));
    EXPECT_TRUE(hotkeys().release(Shortcut::r, Shortcut::option)); // no release handler: nothing
    EXPECT_TRUE(hotkeys().press(Shortcut::t, Shortcut::option));
    EXPECT_TRUE(hotkeys().release(Shortcut::t, Shortcut::option));
    EXPECT_EQ(calls, (QStringList { "rewrite", "shot", "shot up" }));

    // After unregistering, neither the shortcut nor a late event for its old
    // identifier reaches a handler.
    const auto oldIDs = monitor.ownedIDs();
    monitor.unregisterAll();
    EXPECT_FALSE(hotkeys().press(Shortcut::r, Shortcut::option));
    for (quint32 id : oldIDs) {
        hotkeys().deliver(id, true);
        hotkeys().deliver(id, false);
    }
    hotkeys().deliver(0xFFFFFF, true);
    EXPECT_EQ(calls.size(), 3);
}

TEST_F(HotkeyMonitorTest, HandlerMayReRegisterWhileItRuns)
{
    // The coordinator re-registers everything when a shortcut changes, which
    // can happen from inside a hotkey's own handler.
    HotkeyMonitor monitor;
    int presses = 0;
    std::function<void()> handler = [&] {
        ++presses;
        monitor.unregisterAll();
        monitor.registerShortcut(Shortcut::rewrite(), handler);
    };
    ASSERT_TRUE(monitor.registerShortcut(Shortcut::rewrite(), handler));
    EXPECT_TRUE(hotkeys().press(Shortcut::r, Shortcut::option));
    EXPECT_TRUE(hotkeys().press(Shortcut::r, Shortcut::option));
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(hotkeys().registered().size(), 1u);
    monitor.unregisterAll();
}

TEST_F(HotkeyMonitorTest, UnregisterAllWithNothingRegisteredChangesNothing)
{
    HotkeyMonitor other;
    ASSERT_TRUE(other.registerShortcut(Shortcut::rewrite(), [] {}));
    const quint32 next = HotkeyMonitor::nextID();
    HotkeyMonitor monitor;
    monitor.unregisterAll();
    EXPECT_EQ(HotkeyMonitor::nextID(), next);
    EXPECT_EQ(hotkeys().registered().size(), 1u);
    other.unregisterAll();
}

TEST(HotkeyShortcutTest, ShownWithTheNamesOfALinuxKeyboard)
{
    struct Case {
        Shortcut shortcut;
        const char* expected;
    };
    const Case cases[] = {
        { Shortcut::rewrite(), "Alt+R" },
        { Shortcut::screenshotTranslate(), "Alt+T" },
        { { Shortcut::d, Shortcut::command | Shortcut::shift }, "Shift+Super+D" },
        { { 96, Shortcut::control | Shortcut::option }, "Ctrl+Alt+F5" },
        { { 49, Shortcut::control }, "Ctrl+Space" },
        { { 123, 0 }, "Left" },
        { { 200, Shortcut::option }, "Alt+#200" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.shortcut.displayText(), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(std::hash<Shortcut>()(Shortcut::rewrite()), std::hash<Shortcut>()(Shortcut { 15, 2048 }));
    EXPECT_NE(Shortcut::rewrite(), Shortcut::screenshotTranslate());
}

} // namespace
