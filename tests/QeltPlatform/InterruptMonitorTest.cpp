#include "QeltPlatform/input/InterruptMonitor.h"

#include "QeltPlatform/desktop/KeySynthesizer.h"
#include "QeltPlatform/os/KeyCodes.h"

#include "SimFixture.h"

using namespace qelt;

namespace
{

using Target = os::sim::SimInput::Target;

class InterruptMonitorTest : public test::SimDesktopTest
{
protected:
    os::sim::SimInput& input()
    {
        return desktop->simInput();
    }
};

TEST_F(InterruptMonitorTest, WhatTheUserDoesElsewhereInterruptsOnce)
{
    struct Case {
        const char* name;
        std::function<void(os::sim::SimInput&)> act;
        bool fires;
    };
    const Case cases[] = {
        { "left click",
            [](auto& in) {
                in.leftMouseDown({ 10, 10 });
            },
            true },
        { "right click", [](auto& in) { in.rightMouseDown(); }, true },
        { "key typed", [](auto& in) { in.typeKey(os::KeyCodes::d); }, true },
        { "middle button", [](auto& in) { in.otherMouseDown(); }, false },
        { "scroll wheel", [](auto& in) { in.scroll(); }, false },
        { "modifier alone", [](auto& in) { in.pressModifier(os::ModifierFlags::shift); }, false },
        { "release of the left button",
            [](auto& in) {
                in.leftMouseUp({ 10, 10 });
            },
            false },
        { "click on our own window",
            [](auto& in) {
                in.leftMouseDown({ 10, 10 }, Target::ours);
            },
            false },
        { "key typed into our own window", [](auto& in) { in.typeKey(os::KeyCodes::d, Target::ours); }, false },
        { "our own paste", [](auto&) { KeySynthesizer::commandV(); }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InterruptMonitor monitor;
        int fired = 0;
        monitor.start([&] { ++fired; });
        EXPECT_TRUE(monitor.isActive());
        c.act(input());
        c.act(input());
        EXPECT_EQ(fired, c.fires ? 1 : 0);
        EXPECT_EQ(monitor.isActive(), !c.fires);
        // Fired or stopped, nothing stays installed.
        monitor.stop();
        EXPECT_EQ(input().installedCount(), 0);
        input().releaseModifier(os::ModifierFlags::shift);
    }
}

TEST_F(InterruptMonitorTest, StartingAgainReplacesTheCallback)
{
    InterruptMonitor monitor;
    QStringList fired;
    monitor.start([&] { fired << "first"; });
    monitor.start([&] { fired << "second"; });
    EXPECT_EQ(input().installedCount(), 1);
    input().leftMouseDown({ 0, 0 });
    input().leftMouseDown({ 0, 0 });
    EXPECT_EQ(fired, QStringList { "second" });
}

TEST_F(InterruptMonitorTest, CallbackCanArmAFreshMonitor)
{
    InterruptMonitor monitor;
    int fired = 0;
    std::function<void()> again = [&] {
        if (++fired == 1) {
            monitor.start(again);
        }
    };
    monitor.start(again);
    input().leftMouseDown({ 0, 0 });
    EXPECT_TRUE(monitor.isActive());
    input().typeKey(os::KeyCodes::t);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(monitor.isActive());
}

TEST_F(InterruptMonitorTest, RefusedMonitorNeverFiresAndIsClearedByTheNextStart)
{
    InterruptMonitor monitor;
    input().acceptsMonitors = false;
    int fired = 0;
    monitor.start([&] { ++fired; });
    EXPECT_FALSE(monitor.isActive());
    input().leftMouseDown({ 0, 0 });
    EXPECT_EQ(fired, 0);
    input().acceptsMonitors = true;
    monitor.start([] {});
    input().leftMouseDown({ 0, 0 });
    EXPECT_EQ(fired, 0);
}

TEST_F(InterruptMonitorTest, StopAndDestructionLeaveNothingInstalled)
{
    int fired = 0;
    {
        InterruptMonitor monitor;
        monitor.stop(); // nothing installed: nothing changes
        monitor.start([&] { ++fired; });
        EXPECT_EQ(input().installedCount(), 1);
    }
    EXPECT_EQ(input().installedCount(), 0);
    input().leftMouseDown({ 0, 0 });
    EXPECT_EQ(fired, 0);
}

} // namespace
