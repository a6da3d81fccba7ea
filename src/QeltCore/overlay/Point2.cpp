#include "QeltCore/overlay/Point2.h"

#include <cmath>

namespace qelt
{

double Point2::magnitude() const
{
    return std::sqrt(x * x + y * y);
}

double Point2::distance(const Point2& to) const
{
    return (to - *this).magnitude();
}

Point2 Point2::clamped(double limit) const
{
    const double length = magnitude();
    if (length > 0 && length > limit) {
        return *this * (limit / length);
    }
    return *this;
}

} // namespace qelt
