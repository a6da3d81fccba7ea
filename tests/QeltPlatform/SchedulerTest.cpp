#include "QeltCore/time/SteadyScheduler.h"

#include "SimFixture.h"

#include <QElapsedTimer>

using namespace qelt;
using namespace std::chrono_literals;

namespace
{

class SimClockTest : public test::SimDesktopTest
{
};

TEST_F(SimClockTest, SleepsAndTimersFireInDueOrderOnVirtualTime)
{
    QStringList order;
    auto& scheduler = desktop->scheduler();
    scheduler.after(30ms, [&] { order << QStringLiteral("timer 30"); });
    auto cancelled = scheduler.after(20ms, [&] { order << QStringLiteral("cancelled"); });
    cancelled.cancel();
    // The coroutine keeps using its closure after the first suspension, so the
    // closure must outlive it.
    auto sleep25 = [&]() -> QCoro::Task<bool> {
        const bool full = co_await desktop->scheduler().sleep(25ms);
        order << QStringLiteral("sleep 25");
        co_return full;
    };
    auto sleeper = sleep25();
    EXPECT_FALSE(sleeper.isReady());
    clock().advance(24ms);
    EXPECT_TRUE(order.isEmpty());
    clock().advance(10ms);
    EXPECT_EQ(order, (QStringList { QStringLiteral("sleep 25"), QStringLiteral("timer 30") }));
    EXPECT_TRUE(finish(sleeper));
}

TEST_F(SimClockTest, CancelledSleepEndsEarlyWithoutResumingInsideCancel)
{
    CancelSource source;
    bool resumed = false;
    auto sleep10 = [&]() -> QCoro::Task<bool> {
        const bool full = co_await desktop->scheduler().sleep(10s, source.token());
        resumed = true;
        co_return full;
    };
    auto sleeper = sleep10();
    clock().advance(1s);
    source.cancel();
    EXPECT_FALSE(resumed);
    clock().runPending();
    EXPECT_TRUE(resumed);
    EXPECT_FALSE(finish(sleeper));
    EXPECT_EQ(nowMs() % 1000, 0);

    // Already cancelled: no suspension at all.
    auto again = desktop->scheduler().sleep(10s, source.token());
    EXPECT_TRUE(again.isReady());
}

TEST(SteadySchedulerTest, SleepsOnTheEventLoopAndStopsOnCancel)
{
    SteadyScheduler scheduler;
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(QCoro::waitFor(scheduler.sleep(30ms)));
    EXPECT_GE(timer.elapsed(), 29);

    CancelSource source;
    scheduler.after(20ms, [&source] { source.cancel(); });
    timer.restart();
    EXPECT_FALSE(QCoro::waitFor(scheduler.sleep(5s, source.token())));
    EXPECT_LT(timer.elapsed(), 2000);

    bool fired = false;
    auto pending = scheduler.after(10ms, [&fired] { fired = true; });
    pending.cancel();
    QCoro::waitFor(scheduler.sleep(40ms));
    EXPECT_FALSE(fired);
}

} // namespace
