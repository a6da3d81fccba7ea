#pragma once

// A two-dimensional point for overlay anchors, positions and velocities.

namespace qelt
{

struct Point2 {
    double x = 0;
    double y = 0;

    static constexpr Point2 zero()
    {
        return { 0, 0 };
    }

    Point2 operator+(const Point2& other) const
    {
        return { x + other.x, y + other.y };
    }
    Point2 operator-(const Point2& other) const
    {
        return { x - other.x, y - other.y };
    }
    Point2 operator*(double factor) const
    {
        return { x * factor, y * factor };
    }

    double magnitude() const;
    double distance(const Point2& to) const;
    // Scaled down to the limit when longer than it; unchanged otherwise
    // (also at exactly the limit, and the zero point).
    Point2 clamped(double magnitude) const;

    bool operator==(const Point2&) const = default;
};

} // namespace qelt
