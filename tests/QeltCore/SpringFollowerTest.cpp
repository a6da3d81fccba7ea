// The overlay's spring: points, tuning and the per-frame integrator.
#include "QeltCore/overlay/MotionTuning.h"
#include "QeltCore/overlay/Point2.h"
#include "QeltCore/overlay/SpringFollower.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace qelt;

TEST(Point2, Arithmetic)
{
    EXPECT_EQ(Point2::zero(), (Point2 { 0, 0 }));
    EXPECT_EQ((Point2 { 1, 2 } + Point2 { 3, 5 }), (Point2 { 4, 7 }));
    EXPECT_EQ((Point2 { 1, 2 } - Point2 { 3, 5 }), (Point2 { -2, -3 }));
    EXPECT_EQ((Point2 { 1, -2 } * 2.5), (Point2 { 2.5, -5 }));
    EXPECT_DOUBLE_EQ((Point2 { 3, 4 }).magnitude(), 5);
    EXPECT_DOUBLE_EQ((Point2 { 1, 1 }).distance(Point2 { 4, 5 }), 5);

    struct Case {
        Point2 point;
        double limit;
        Point2 expected;
    };
    const Case cases[] = {
        { { 3, 4 }, 5, { 3, 4 } }, // exactly at the limit: unchanged
        { { 6, 8 }, 5, { 3, 4 } },
        { { 0, 0 }, 5, { 0, 0 } },
        { { 0, 0 }, 0, { 0, 0 } },
        { { -6, 8 }, 5, { -3, 4 } },
        { { 1, 0 }, 0, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << " limit " << c.limit);
        const Point2 clamped = c.point.clamped(c.limit);
        EXPECT_NEAR(clamped.x, c.expected.x, 1e-12);
        EXPECT_NEAR(clamped.y, c.expected.y, 1e-12);
    }
}

TEST(MotionTuning, Defaults)
{
    const MotionTuning tuning = MotionTuning::defaultTuning();
    EXPECT_EQ(tuning, (MotionTuning { 1600, 1e27, 2400, 0.35, 0.22 }));
    EXPECT_NE(tuning, (MotionTuning { 1600, 1e27, 2400, 0.35, 0.25 }));
}

TEST(SpringFollower, StartsAtRestAndSnaps)
{
    SpringFollower follower(MotionTuning::defaultTuning(), Point2 { 10, 20 });
    EXPECT_EQ(follower.position(), (Point2 { 10, 20 }));
    EXPECT_EQ(follower.target(), (Point2 { 10, 20 }));
    EXPECT_EQ(follower.velocity(), Point2::zero());

    follower.moveTo(Point2 { 100, 20 });
    EXPECT_EQ(follower.target(), (Point2 { 100, 20 }));
    EXPECT_EQ(follower.position(), (Point2 { 10, 20 }));
    follower.step(1.0 / 60);
    EXPECT_NE(follower.velocity(), Point2::zero());

    follower.snapTo(Point2 { 5, 5 });
    EXPECT_EQ(follower.position(), (Point2 { 5, 5 }));
    EXPECT_EQ(follower.target(), (Point2 { 5, 5 }));
    EXPECT_EQ(follower.velocity(), Point2::zero());
    EXPECT_TRUE(follower.isSettled(0.5, 1));

    // Strict comparison: exactly 0.5 away is not settled.
    follower.moveTo(Point2 { 5.5, 5 });
    EXPECT_FALSE(follower.isSettled(0.5, 1));
}

TEST(SpringFollower, OneFrameMatchesTheWorkedExample)
{
    // A soft spring, so that the decay's power shows in the figures.
    SpringFollower follower(MotionTuning { 26, 6, 2400, 0.35, 0.22 }, Point2::zero());
    follower.moveTo(Point2 { 1, 0 });
    const Point2 position = follower.step(1.0 / 30);
    const double expectedVelocity = 26.0 / 30.0 * std::pow(1.0 / 7.0, 1.0 / 30.0);
    EXPECT_NEAR(follower.velocity().x, expectedVelocity, 1e-12);
    EXPECT_NEAR(follower.velocity().x, 0.81224, 1e-5);
    EXPECT_NEAR(position.x, expectedVelocity / 30.0, 1e-12);
    EXPECT_NEAR(position.x, 0.027075, 1e-6);
    EXPECT_DOUBLE_EQ(position.y, 0);
}

TEST(SpringFollower, ElapsedTimeIsClamped)
{
    for (double dt : { 0.5, 1.0, 1e9, std::numeric_limits<double>::infinity() }) {
        SCOPED_TRACE(dt);
        SpringFollower clamped(MotionTuning::defaultTuning(), Point2::zero());
        SpringFollower reference = clamped;
        clamped.moveTo(Point2 { 300, -40 });
        reference.moveTo(Point2 { 300, -40 });
        EXPECT_EQ(clamped.step(dt), reference.step(1.0 / 30));
        EXPECT_EQ(clamped.velocity(), reference.velocity());
    }
    for (double dt : { 0.0, -1.0, -std::numeric_limits<double>::infinity(), std::nan("") }) {
        SCOPED_TRACE(dt);
        SpringFollower follower(MotionTuning::defaultTuning(), Point2::zero());
        follower.moveTo(Point2 { 100, 0 });
        follower.step(1.0 / 60);
        const Point2 position = follower.position();
        const Point2 velocity = follower.velocity();
        EXPECT_EQ(follower.step(dt), position);
        EXPECT_EQ(follower.velocity(), velocity);
    }
}

TEST(SpringFollower, SpeedIsCapped)
{
    SpringFollower far(MotionTuning::defaultTuning(), Point2::zero());
    far.moveTo(Point2 { 10'000, 0 });
    const Point2 moved = far.step(1.0 / 30);
    EXPECT_LE(moved.magnitude(), 80 + 1e-9);
    EXPECT_LE(far.velocity().magnitude(), 2400 + 1e-9);
    for (int i = 0; i < 100; ++i) {
        far.step(1.0 / 30);
        EXPECT_LE(far.velocity().magnitude(), 2400 + 1e-9);
    }

    // A zero-time step still caps a velocity that a new tuning made too fast.
    SpringFollower follower(MotionTuning::defaultTuning(), Point2::zero());
    follower.moveTo(Point2 { 10'000, 10'000 });
    follower.step(1.0 / 30);
    follower.tuning.maxSpeed = 100;
    const Point2 position = follower.position();
    EXPECT_EQ(follower.step(0), position);
    EXPECT_NEAR(follower.velocity().magnitude(), 100, 1e-9);
}

TEST(SpringFollower, SettlesOnTarget)
{
    SpringFollower follower(MotionTuning::defaultTuning(), Point2 { 0, 0 });
    follower.moveTo(Point2 { 400, 300 });
    int frames = 0;
    while (!follower.isSettled(0.5, 1) && frames < 10'000) {
        follower.step(1.0 / 120);
        ++frames;
    }
    EXPECT_LT(frames, 10'000);
    EXPECT_LT(follower.position().distance(Point2 { 400, 300 }), 0.5);
}

// The glide between two anchors: the display link stops once the follower has
// settled (half a point, one point a second), which must come within half a
// second, and the panel must not visibly swing past its anchor on the way.
TEST(SpringFollower, GlideComesToRestWithoutOvershootWithinHalfASecond)
{
    struct Case {
        double distance;
        double hertz;
    };
    const Case cases[] = {
        { 450, 60 },
        { 450, 120 },
        { 450, 144 },
        { 450, 75 },
        { 200, 60 },
        { 50, 120 },
        { 10, 60 },
        { 1, 60 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " points at " << c.hertz << " Hz");
        // Diagonal, so that the speed limit is shared between two coordinates.
        const Point2 target { c.distance * 0.6, -c.distance * 0.8 };
        SpringFollower follower(MotionTuning::defaultTuning(), Point2::zero());
        follower.moveTo(target);
        const double frame = 1.0 / c.hertz;
        double elapsed = 0;
        double overshoot = 0;
        while (!follower.isSettled(0.5, 1) && elapsed < 5) {
            const Point2 position = follower.step(frame);
            elapsed += frame;
            // How far beyond the target along the direction of travel.
            const double along = (position.x * 0.6 - position.y * 0.8) - c.distance;
            overshoot = std::max(overshoot, along);
        }
        EXPECT_LE(elapsed, 0.5);
        EXPECT_LT(overshoot, 2);
    }
}
