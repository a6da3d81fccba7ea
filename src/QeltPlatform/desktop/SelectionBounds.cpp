#include "QeltPlatform/desktop/SelectionBounds.h"

#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/os/Platform.h"

#include <cmath>

namespace qelt::SelectionBounds
{

std::optional<QRectF> axSelectionBounds(const os::ElementRef& focused, bool requiringSelection)
{
    if (!focused) {
        return std::nullopt;
    }
    const auto range = AX::selectedRange(focused);
    if (!range || (requiringSelection && range->length < 1)) {
        return std::nullopt;
    }
    const auto bounds = os::current().accessibility().copyParameterized(
        focused, AXParameterizedAttribute::boundsForRange, os::AXValue(*range));
    const auto* box = bounds ? std::get_if<QRectF>(&*bounds) : nullptr;
    if (!box || (box->width() <= 0 && box->height() <= 0)) {
        return std::nullopt;
    }
    return *box;
}

std::optional<QRectF> axSelectionRect(bool requiringSelection)
{
    const auto box = axSelectionBounds(AX::focusedElement(), requiringSelection);
    return box ? std::optional(convertFromAXSpace(*box)) : std::nullopt;
}

QRectF convertFromAXSpace(const QRectF& rect)
{
    return os::current().screens().fromTopLeft(rect);
}

double glyphTop(const Located& located, double leadingRatio)
{
    const double top = os::maxY(located.rect);
    return located.isLineBox ? top - leadingRatio * located.rect.height() : top;
}

bool fitsThePointersLine(const QRectF& box, QPointF pointer)
{
    return box.height() > 0 && box.top() <= pointer.y() + estimatedGlyphHalfHeight
        && os::maxY(box) >= pointer.y() - estimatedGlyphHalfHeight;
}

Point2 anchor(const Located& located, std::optional<QPointF> cursor, double gap, double leadingRatio, double lift)
{
    double base = glyphTop(located, leadingRatio);
    double x = located.rect.center().x();
    if (cursor) {
        x = cursor->x();
        const double cursorLineTop = cursor->y() + estimatedGlyphHalfHeight;
        if (std::abs(base - cursorLineTop) > singleLineDrift) {
            base = cursorLineTop;
        }
    }
    return { x, gap + base + lift };
}

std::optional<Located> locate(std::optional<QPointF> fallback)
{
    if (const auto bounds = axSelectionRect(true)) {
        return Located { *bounds, true };
    }
    if (fallback) {
        return Located { QRectF(fallback->x() - 40, fallback->y() - 6, 80, 12), false };
    }
    return std::nullopt;
}

std::optional<QRectF> rect(std::optional<QPointF> fallback)
{
    if (const auto found = locate(fallback)) {
        return found->rect;
    }
    return std::nullopt;
}

} // namespace qelt::SelectionBounds
