#include "QeltPlatform/input/ModifierHoldMonitor.h"

#include "QeltPlatform/desktop/KeySynthesizer.h"
#include "QeltPlatform/os/KeyCodes.h"

#include "SimFixture.h"

using namespace qelt;
using namespace std::chrono_literals;

namespace
{

using Key = ModifierHoldMonitor::Key;
using Target = os::sim::SimInput::Target;
namespace Flags = os::ModifierFlags;

class ModifierHoldMonitorTest : public test::ModifierKeyTest
{
public:
    ModifierHoldMonitorTest()
    {
        monitor.onTrigger = [this] { calls << QStringLiteral("trigger@%1").arg(nowMs() - startMs); };
        monitor.onRelease = [this] { calls << QStringLiteral("release@%1").arg(nowMs() - startMs); };
    }

    ModifierHoldMonitor monitor;
    QStringList calls;
};

TEST_F(ModifierHoldMonitorTest, HoldTable)
{
    struct Case {
        const char* name;
        std::function<void(ModifierHoldMonitorTest&)> act;
        QStringList expected;
    };
    auto& t = *this;
    const Case cases[] = {
        { "held 0.5 s, then released",
            [&](auto&) {
                t.press(Flags::control);
                t.wait(500ms);
                t.wait(200ms);
                t.release(Flags::control);
            },
            { "trigger@500", "release@700" } },
        { "released after 0.3 s",
            [&](auto&) {
                t.press(Flags::control);
                t.wait(300ms);
                t.release(Flags::control);
                t.wait(1s);
            },
            {} },
        { "released a moment before the threshold",
            [&](auto&) {
                t.press(Flags::control);
                t.wait(499ms);
                t.release(Flags::control);
                t.wait(1s);
            },
            {} },
        { "pressed while Shift is held; arming starts when Shift goes",
            [&](auto&) {
                t.press(Flags::shift);
                t.press(Flags::control);
                t.wait(600ms);
                t.release(Flags::shift);
                t.wait(500ms);
                t.release(Flags::control);
            },
            { "trigger@1100", "release@1100" } },
        { "Caps Lock on does not matter",
            [&](auto&) {
                t.input().setCapsLock(true);
                t.press(Flags::control);
                t.wait(500ms);
                t.release(Flags::control);
                t.input().setCapsLock(false);
            },
            { "trigger@500", "release@500" } },
        { "Shift joins before the threshold",
            [&](auto&) {
                t.press(Flags::control);
                t.wait(200ms);
                t.press(Flags::shift);
                t.wait(1s);
                t.release(Flags::shift);
                t.release(Flags::control);
            },
            // Back to Ctrl alone at 1200 arms again, released at once.
            {} },
        { "back to the key alone re-arms from that moment",
            [&](auto&) {
                t.press(Flags::control);
                t.wait(200ms);
                t.press(Flags::shift);
                t.wait(100ms);
                t.release(Flags::shift);
                t.wait(500ms);
                t.release(Flags::control);
            },
            { "trigger@800", "release@800" } },
        { "a click before the threshold disarms until the modifiers change",
            [&](auto&) {
                t.press(Flags::control);
                t.wait(200ms);
                t.input().leftMouseDown({ 0, 0 });
                t.wait(1s);
                t.release(Flags::control);
                t.press(Flags::control);
                t.wait(500ms);
                t.release(Flags::control);
            },
            { "trigger@1700", "release@1700" } },
        { "a key typed before the threshold (Ctrl+C)",
            [&](auto&) {
                t.press(Flags::control);
                t.input().typeKey(os::KeyCodes::c);
                t.wait(1s);
                t.release(Flags::control);
            },
            {} },
        { "right, middle and our own window's clicks disarm too",
            [&](auto&) {
                for (auto click : std::initializer_list<std::function<void()>> { [&] { t.input().rightMouseDown(); },
                         [&] { t.input().otherMouseDown(); },
                         [&] {
                             t.input().leftMouseDown({ 0, 0 }, Target::ours);
                         },
                         [&] { t.input().typeKey(os::KeyCodes::d, Target::ours); } }) {
                    t.press(Flags::control);
                    t.wait(100ms);
                    click();
                    t.wait(1s);
                    t.release(Flags::control);
                }
            },
            {} },
        { "our own chord disarms like any other key",
            [&](auto&) {
                t.press(Flags::control);
                t.input().postMarkedChord(os::KeyCodes::v);
                t.wait(1s);
                t.release(Flags::control);
            },
            {} },
        { "after the trigger: Shift added, Ctrl released under Shift",
            [&](auto&) {
                t.press(Flags::control);
                t.wait(500ms);
                t.press(Flags::shift);
                t.wait(100ms);
                t.release(Flags::control);
                t.release(Flags::shift);
            },
            { "trigger@500", "release@600" } },
        { "after the trigger a drag leaves the release pending",
            [&](auto&) {
                t.press(Flags::control);
                t.wait(500ms);
                t.input().leftMouseDown({ 0, 0 });
                t.input().leftMouseUp({ 50, 50 });
                t.monitor.cancelArming();
                t.wait(300ms);
                t.release(Flags::control);
            },
            { "trigger@500", "release@800" } },
        { "cancelArming before the threshold",
            [&](auto&) {
                t.press(Flags::control);
                t.wait(400ms);
                t.monitor.cancelArming();
                t.wait(1s);
                t.release(Flags::control);
            },
            {} },
        { "Ctrl alone reported again meanwhile keeps the countdown",
            [&](auto&) {
                t.press(Flags::control);
                t.wait(300ms);
                // The other Ctrl key: the flags stay Ctrl alone.
                t.press(Flags::control);
                t.wait(200ms);
                t.release(Flags::control);
            },
            { "trigger@500", "release@500" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        monitor.start(Key::control, 500ms);
        calls.clear();
        startMs = nowMs();
        c.act(*this);
        EXPECT_EQ(calls, c.expected);
        monitor.stop();
    }
}

TEST_F(ModifierHoldMonitorTest, StopAfterTheTriggerSwallowsTheRelease)
{
    startMs = nowMs();
    monitor.start(Key::option, 500ms);
    EXPECT_TRUE(monitor.isRunning());
    press(Flags::option);
    wait(500ms);
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(input().installedCount(), 0);
    release(Flags::option);
    EXPECT_EQ(calls, QStringList { "trigger@500" });
}

TEST_F(ModifierHoldMonitorTest, RestartWithAnotherKeyDropsTheCountdown)
{
    startMs = nowMs();
    monitor.start(Key::control, 500ms);
    press(Flags::control);
    wait(300ms);
    monitor.start(Key::command, 500ms);
    EXPECT_EQ(input().installedCount(), 4);
    wait(1s);
    release(Flags::control);
    EXPECT_TRUE(calls.isEmpty());
    press(Flags::command);
    wait(500ms);
    release(Flags::command);
    EXPECT_EQ(calls, (QStringList { "trigger@1800", "release@1800" }));
}

TEST_F(ModifierHoldMonitorTest, RefusedMonitorsAreSkipped)
{
    input().acceptsMonitors = false;
    monitor.start(Key::control, 500ms);
    EXPECT_FALSE(monitor.isRunning());
    press(Flags::control);
    wait(1s);
    EXPECT_TRUE(calls.isEmpty());
}

TEST(ModifierHoldKeyTest, EachKeyTestsItsOwnModifierFlag)
{
    EXPECT_EQ(ModifierHoldMonitor::modifierFlag(Key::control), 0x40000u);
    EXPECT_EQ(ModifierHoldMonitor::modifierFlag(Key::option), 0x80000u);
    EXPECT_EQ(ModifierHoldMonitor::modifierFlag(Key::command), 0x100000u);
}

} // namespace
