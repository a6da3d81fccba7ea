#include "QeltPlatform/os/Screens.h"

namespace qelt::os
{

std::optional<double> Screens::primaryTop() const
{
    const auto all = screens();
    if (all.isEmpty()) {
        return std::nullopt;
    }
    return maxY(all.first().frame);
}

// Mirroring at the primary screen's top is its own inverse, so both directions
// share one formula: y' = top - y - height.
QRectF Screens::fromTopLeft(const QRectF& rect) const
{
    const auto top = primaryTop();
    if (!top) {
        return rect;
    }
    return { rect.x(), *top - rect.y() - rect.height(), rect.width(), rect.height() };
}

QRectF Screens::toTopLeft(const QRectF& rect) const
{
    return fromTopLeft(rect);
}

QPointF Screens::fromTopLeft(const QPointF& point) const
{
    const auto top = primaryTop();
    return top ? QPointF(point.x(), *top - point.y()) : point;
}

QPointF Screens::toTopLeft(const QPointF& point) const
{
    return fromTopLeft(point);
}

} // namespace qelt::os
