// The tests' one way of waiting. Some conditions act when they are looked at
// (the program tests press a hotkey until the program answers it): a
// condition that holds is looked at no more, or the wait would act again
// behind the answer it waited for.

#include "common/WaitUntil.h"

#include "QeltPlatform/os/sim/SimClock.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

TEST(WaitUntil, AConditionIsLookedAtUntilItHoldsAndNoMore)
{
    // Holding at the first look, at a look after serving events, and at
    // later looks of either kind.
    for (const int holdsAt : { 1, 2, 3, 4, 7 }) {
        SCOPED_TRACE(testing::Message() << "holds at look " << holdsAt);
        int looks = 0;
        EXPECT_TRUE(test::waitUntil([&] { return ++looks >= holdsAt; }, 10000, 1));
        EXPECT_EQ(looks, holdsAt);

        os::sim::SimClock clock;
        int clockLooks = 0;
        EXPECT_TRUE(test::waitUntil(
            clock, [&] { return ++clockLooks >= holdsAt; }, 10000));
        EXPECT_EQ(clockLooks, holdsAt);
    }
}

TEST(WaitUntil, AConditionThatNeverHoldsEndsTheWaitAtItsLimit)
{
    int looks = 0;
    EXPECT_FALSE(test::waitUntil([&] { return ++looks < 0; }, 50, 1));
    EXPECT_GT(looks, 1);
}

} // namespace
