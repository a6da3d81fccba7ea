#include "QeltPlatform/input/ModifierTapMonitor.h"

#include "QeltPlatform/desktop/KeySynthesizer.h"
#include "QeltPlatform/os/KeyCodes.h"

#include "SimFixture.h"

using namespace qelt;
using namespace std::chrono_literals;

namespace
{

using Key = ModifierTapMonitor::Key;
using Target = os::sim::SimInput::Target;
namespace Flags = os::ModifierFlags;

class ModifierTapMonitorTest : public test::ModifierKeyTest
{
public:
    ModifierTapMonitorTest()
    {
        monitor.onTrigger = [this] { triggers << nowMs() - startMs; };
    }

    ModifierTapMonitor monitor;
    QList<qint64> triggers; // virtual ms since the case began
};

TEST_F(ModifierTapMonitorTest, DoubleTapTable)
{
    struct Case {
        const char* name;
        Key key;
        std::function<void(ModifierTapMonitorTest&)> act;
        QList<qint64> expected;
    };
    auto& t = *this;
    const Case cases[] = {
        { "second press 0.2 s after the first: fires at its release", Key::command,
            [&](auto&) {
                t.tap(Flags::command);
                t.wait(150ms);
                t.tap(Flags::command, 80ms);
            },
            { 280 } },
        { "second press exactly 0.3 s after the first", Key::command,
            [&](auto&) {
                t.tap(Flags::command);
                t.wait(250ms);
                t.tap(Flags::command);
            },
            { 350 } },
        { "0.35 s is too late but starts a new pair", Key::command,
            [&](auto&) {
                t.tap(Flags::command);
                t.wait(300ms);
                t.tap(Flags::command); // pressed at 350
                t.wait(100ms);
                t.tap(Flags::command); // pressed at 500
            },
            { 550 } },
        { "how long each press is held plays no part", Key::control,
            [&](auto&) {
                t.tap(Flags::control, 250ms);
                t.wait(40ms);
                t.tap(Flags::control, 2s);
            },
            { 2290 } },
        { "three quick taps: fires at the second release, the third starts anew", Key::control,
            [&](auto&) {
                t.tap(Flags::control);
                t.wait(50ms);
                t.tap(Flags::control);
                t.wait(50ms);
                t.tap(Flags::control);
                t.wait(1s);
            },
            { 150 } },
        { "pressed while Shift is held, twice", Key::command,
            [&](auto&) {
                t.press(Flags::shift);
                t.tap(Flags::command);
                t.tap(Flags::command);
                t.release(Flags::shift);
            },
            {} },
        { "Shift tapped between the two taps", Key::command,
            [&](auto&) {
                t.tap(Flags::command);
                t.tap(Flags::shift);
                t.tap(Flags::command);
            },
            {} },
        { "Shift joining the second press", Key::control,
            [&](auto&) {
                t.tap(Flags::control);
                t.press(Flags::control);
                t.press(Flags::shift);
                t.release(Flags::shift);
                t.release(Flags::control);
            },
            {} },
        { "a click between the taps", Key::control,
            [&](auto&) {
                t.tap(Flags::control);
                t.input().leftMouseDown({ 0, 0 });
                t.tap(Flags::control);
            },
            {} },
        { "a click on our own window between the taps", Key::control,
            [&](auto&) {
                t.tap(Flags::control);
                t.input().leftMouseDown({ 0, 0 }, Target::ours);
                t.tap(Flags::control);
            },
            {} },
        { "a key typed between the taps", Key::control,
            [&](auto&) {
                t.tap(Flags::control);
                t.input().typeKey(os::KeyCodes::d);
                t.tap(Flags::control);
            },
            {} },
        { "a letter typed before the second release", Key::control,
            [&](auto&) {
                t.tap(Flags::control);
                t.press(Flags::control);
                t.input().typeKey(os::KeyCodes::c);
                t.release(Flags::control);
            },
            {} },
        { "our own chord between the taps changes nothing", Key::control,
            [&](auto&) {
                t.tap(Flags::control);
                KeySynthesizer::commandC();
                t.tap(Flags::control);
            },
            { 100 } },
        { "cancelPending between the taps", Key::control,
            [&](auto&) {
                t.tap(Flags::control);
                t.monitor.cancelPending();
                t.tap(Flags::control);
            },
            {} },
        { "cancelPending after the second press", Key::control,
            [&](auto&) {
                t.tap(Flags::control);
                t.press(Flags::control);
                t.monitor.cancelPending();
                t.release(Flags::control);
            },
            {} },
        { "Caps Lock on does not matter", Key::control,
            [&](auto&) {
                t.input().setCapsLock(true);
                t.tap(Flags::control);
                t.tap(Flags::control);
                t.input().setCapsLock(false);
            },
            { 100 } },
        { "another key's double tap", Key::control,
            [&](auto&) {
                t.tap(Flags::command);
                t.tap(Flags::command);
            },
            {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        monitor.start(c.key, 300ms);
        triggers.clear();
        startMs = nowMs();
        c.act(*this);
        EXPECT_EQ(triggers, c.expected);
        monitor.stop();
        ASSERT_EQ(input().heldModifiers(), 0u);
    }
}

TEST_F(ModifierTapMonitorTest, StopAfterTheSecondPressSwallowsTheTrigger)
{
    monitor.start(Key::control, 300ms);
    EXPECT_TRUE(monitor.isRunning());
    tap(Flags::control);
    press(Flags::control);
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(input().installedCount(), 0);
    release(Flags::control);
    EXPECT_TRUE(triggers.isEmpty());
}

TEST_F(ModifierTapMonitorTest, RestartBeginsFromIdle)
{
    monitor.start(Key::control, 300ms);
    tap(Flags::control);
    monitor.start(Key::control, 300ms);
    EXPECT_EQ(input().installedCount(), 4);
    tap(Flags::control);
    EXPECT_TRUE(triggers.isEmpty());
    tap(Flags::control);
    EXPECT_EQ(triggers.size(), 1);
}

TEST(ModifierTapKeysTest, ControlAndSuperAreOffered)
{
    EXPECT_EQ(ModifierTapMonitor::supportedKeys, (std::array { Key::control, Key::command }));
}

} // namespace
