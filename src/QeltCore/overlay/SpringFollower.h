#pragma once

// Moves the overlay towards its anchor on a damped spring, one display frame
// at a time (semi-implicit Euler), instead of letting it jump. Allocates
// nothing: it runs on every frame.

#include "QeltCore/overlay/MotionTuning.h"
#include "QeltCore/overlay/Point2.h"

namespace qelt
{

class SpringFollower
{
public:
    explicit SpringFollower(MotionTuning tuning = MotionTuning::defaultTuning(), Point2 position = Point2::zero());

    MotionTuning tuning;

    Point2 position() const
    {
        return m_position;
    }
    Point2 velocity() const
    {
        return m_velocity;
    }
    Point2 target() const
    {
        return m_target;
    }

    // New target only; position and velocity carry on.
    void moveTo(Point2 target);
    // Jumps there and stops.
    void snapTo(Point2 point);
    // Advances by dt seconds (clamped to 0 … 1/30) and returns the new position.
    Point2 step(double dt);
    // Speed and distance both strictly below their tolerances.
    bool isSettled(double positionEpsilon, double velocityEpsilon) const;

private:
    Point2 m_position;
    Point2 m_velocity;
    Point2 m_target;
};

} // namespace qelt
