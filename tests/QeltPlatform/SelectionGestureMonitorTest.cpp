#include "QeltPlatform/input/SelectionGestureMonitor.h"

#include "SimFixture.h"

using namespace qelt;
using namespace std::chrono_literals;

namespace
{

using Gesture = SelectionGestureMonitor::Gesture;
using Target = os::sim::SimInput::Target;

class SelectionGestureMonitorTest : public test::SimDesktopTest
{
public:
    SelectionGestureMonitorTest()
    {
        monitor.onSelectionGesture = [this](const Gesture& g) { reported.append({ g, nowMs() - startMs }); };
        monitor.onClickSettling = [this](const Gesture& g) { settling.append({ g, nowMs() - startMs }); };
        monitor.start();
        startMs = nowMs();
    }

    os::sim::SimInput& input()
    {
        return desktop->simInput();
    }
    void wait(Duration d)
    {
        clock().advance(d);
    }
    void click(QPointF at, int clickCount)
    {
        input().leftMouseDown(at);
        input().leftMouseUp(at, clickCount);
    }
    void drag(QPointF from, QPointF to)
    {
        input().leftMouseDown(from);
        input().moveMouse(to);
        input().leftMouseUp(to, 1);
    }

    SelectionGestureMonitor monitor;
    // Each report with the virtual time (ms since the start) it came at.
    QList<std::pair<Gesture, qint64>> reported;
    // Each click announced at its release, before its debounce.
    QList<std::pair<Gesture, qint64>> settling;
    qint64 startMs = 0;
};

TEST_F(SelectionGestureMonitorTest, DragIsReportedAtOnceWithItsPaddedRectangle)
{
    drag({ 100, 100 }, { 50, 200 });
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].first, (Gesture { QRectF(44, 94, 62, 112), QPointF(50, 200) }));
    EXPECT_EQ(reported[0].second, 0);
}

TEST_F(SelectionGestureMonitorTest, DragThresholdIsStrictlyMoreThanSixPoints)
{
    struct Case {
        const char* name;
        QPointF to;
        bool isDrag;
    };
    const Case cases[] = {
        { "exactly 6 across", { 106, 100 }, false },
        { "exactly 6 on a diagonal (3.6, 4.8)", { 103.6, 104.8 }, false },
        { "a hair over 6", { 106.001, 100 }, true },
        { "7 up", { 100, 93 }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reported.clear();
        drag({ 100, 100 }, c.to);
        clock().advance(1s);
        EXPECT_EQ(reported.size(), c.isDrag ? 1 : 0);
    }
}

// A click is also announced at its release, before its debounce: whoever
// shows it may read it meanwhile.
TEST_F(SelectionGestureMonitorTest, DoubleAndTripleClicksAreDebounced)
{
    struct Case {
        const char* name;
        std::function<void(SelectionGestureMonitorTest&)> act;
        QList<std::pair<Gesture, qint64>> expected;
        QList<std::pair<Gesture, qint64>> settling;
    };
    const QPointF p(300, 400);
    const QPointF q(310, 400);
    const Case cases[] = {
        { "single click", [&](auto& t) { t.click(p, 1); }, {}, {} },
        { "double click: once, 60 ms after the second release",
            [&](auto& t) {
                t.click(p, 1);
                t.wait(100ms);
                t.click(q, 2);
            },
            { { Gesture { std::nullopt, q }, 160 } }, { { Gesture { std::nullopt, q }, 100 } } },
        { "triple click within the debounce: only the third",
            [&](auto& t) {
                t.click(p, 2);
                t.wait(59ms);
                t.click(q, 3);
            },
            { { Gesture { std::nullopt, q }, 119 } },
            { { Gesture { std::nullopt, p }, 0 }, { Gesture { std::nullopt, q }, 59 } } },
        { "triple click after the debounce: both",
            [&](auto& t) {
                t.click(p, 2);
                t.wait(60ms);
                t.click(q, 3);
            },
            { { Gesture { std::nullopt, p }, 60 }, { Gesture { std::nullopt, q }, 120 } },
            { { Gesture { std::nullopt, p }, 0 }, { Gesture { std::nullopt, q }, 60 } } },
        { "a single click keeps a pending double click",
            [&](auto& t) {
                t.click(p, 2);
                t.wait(30ms);
                t.click(q, 1);
            },
            { { Gesture { std::nullopt, p }, 60 } }, { { Gesture { std::nullopt, p }, 0 } } },
        { "a drag cancels a pending double click",
            [&](auto& t) {
                t.click(p, 2);
                t.wait(30ms);
                t.drag({ 0, 0 }, { 20, 0 });
            },
            { { Gesture { QRectF(-6, -6, 32, 12), QPointF(20, 0) }, 30 } }, { { Gesture { std::nullopt, p }, 0 } } },
        { "a release without its press counts as a click",
            [&](auto& t) {
                t.input().moveMouse({ 0, 0 });
                t.input().leftMouseUp(p, 2);
            },
            { { Gesture { std::nullopt, p }, 60 } }, { { Gesture { std::nullopt, p }, 0 } } },
        { "input aimed at our own windows",
            [&](auto& t) {
                t.input().leftMouseDown({ 0, 0 }, Target::ours);
                t.input().leftMouseUp({ 200, 200 }, 1, Target::ours);
                t.input().leftMouseUp(p, 2, Target::ours);
            },
            {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reported.clear();
        settling.clear();
        startMs = nowMs();
        c.act(*this);
        clock().advance(1s);
        EXPECT_EQ(reported, c.expected);
        EXPECT_EQ(settling, c.settling);
    }
}

// The press and the release are placed where the events say, not where the
// pointer is by the time they are handled.
TEST_F(SelectionGestureMonitorTest, GesturesArePlacedWhereTheEventsWere)
{
    auto event = [](os::EventType type, QPointF at, int clickCount) {
        os::InputEvent e;
        e.type = type;
        e.location = at;
        e.clickCount = clickCount;
        return e;
    };
    input().moveMouse({ 900, 900 });
    input().inject(event(os::EventType::leftMouseDown, { 100, 100 }, 1));
    input().inject(event(os::EventType::leftMouseUp, { 300, 100 }, 1));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].first, (Gesture { QRectF(94, 94, 212, 12), QPointF(300, 100) }));

    // A double click in place while the pointer is already far away.
    clock().advance(1s);
    input().inject(event(os::EventType::leftMouseDown, { 40, 40 }, 1));
    input().inject(event(os::EventType::leftMouseUp, { 40, 40 }, 1));
    input().inject(event(os::EventType::leftMouseDown, { 40, 40 }, 2));
    input().inject(event(os::EventType::leftMouseUp, { 40, 40 }, 2));
    clock().advance(60ms);
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(reported[1].first, (Gesture { std::nullopt, QPointF(40, 40) }));
}

TEST_F(SelectionGestureMonitorTest, StopDropsAPendingReportAndRemovesBothMonitors)
{
    click({ 1, 1 }, 2);
    clock().advance(30ms);
    monitor.stop();
    EXPECT_EQ(input().installedCount(), 0);
    clock().advance(1s);
    drag({ 0, 0 }, { 100, 100 });
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(SelectionGestureMonitorTest, CallbackInstalledAfterTheClickIsTheOneCalled)
{
    click({ 5, 5 }, 2);
    int late = 0;
    monitor.onSelectionGesture = [&](const Gesture&) { ++late; };
    clock().advance(60ms);
    EXPECT_EQ(late, 1);
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(SelectionGestureMonitorTest, DestroyedMonitorReportsNothing)
{
    int calls = 0;
    {
        SelectionGestureMonitor other;
        other.onSelectionGesture = [&](const Gesture&) { ++calls; };
        other.start();
        click({ 1, 1 }, 2);
    }
    clock().advance(1s);
    EXPECT_EQ(calls, 0);
}

} // namespace
