#include "QeltCore/overlay/SpringFollower.h"

#include <cmath>

namespace qelt
{

SpringFollower::SpringFollower(MotionTuning tuning_, Point2 position)
    : tuning(tuning_)
    , m_position(position)
    , m_velocity(Point2::zero())
    , m_target(position)
{
}

void SpringFollower::moveTo(Point2 target)
{
    m_target = target;
}

void SpringFollower::snapTo(Point2 point)
{
    m_target = point;
    m_position = point;
    m_velocity = Point2::zero();
}

Point2 SpringFollower::step(double dt)
{
    // A long gap between frames (a stalled display link) must not fling the
    // overlay: no frame advances more than a thirtieth of a second. A time that
    // is no number at all advances nothing, or the position would be lost for
    // good.
    constexpr double maxStep = 1.0 / 30.0;
    const double h = (dt <= 0 || std::isnan(dt)) ? 0 : (dt > maxStep ? maxStep : dt);
    const double k = std::pow(1.0 / (tuning.damping + 1.0), h);
    Point2 v = ((m_target - m_position) * tuning.stiffness * h + m_velocity) * k;
    const double speed = v.magnitude();
    if (speed > 0 && tuning.maxSpeed < speed) {
        v = v * (tuning.maxSpeed / speed);
    }
    m_velocity = v;
    m_position = m_position + v * h;
    return m_position;
}

bool SpringFollower::isSettled(double positionEpsilon, double velocityEpsilon) const
{
    return m_velocity.magnitude() < velocityEpsilon && m_position.distance(m_target) < positionEpsilon;
}

} // namespace qelt
