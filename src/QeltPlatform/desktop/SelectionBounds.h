#pragma once

// Where on screen the current text selection is, through accessibility, and
// the capsule's anchor point a little above the selected line. Rectangles are
// in the global space (origin at the bottom-left of the primary screen, y up);
// accessibility's top-left rectangles are converted once, here.

#include "QeltCore/overlay/Point2.h"
#include "QeltPlatform/os/Accessibility.h"

#include <QPointF>
#include <QRectF>

#include <optional>

namespace qelt
{

namespace SelectionBounds
{

struct Located {
    QRectF rect;
    // The accessibility bounds of the selected text, whose height includes the
    // line's leading; false for an estimated box.
    bool isLineBox = false;
    bool operator==(const Located&) const = default;
};

inline constexpr double estimatedGlyphHalfHeight = 6;
inline constexpr double singleLineDrift = 14;

// Half the capsule's height for each popup size of the overlay style: the
// anchor is lifted by this much.
inline constexpr double compactLift = 13;
inline constexpr double regularLift = 15;
inline constexpr double largeLift = 18;

// With `requiringSelection` a bare caret gives nothing; without it the caret's
// bounds are returned too.
std::optional<QRectF> axSelectionRect(bool requiringSelection);
// The same of an element already looked up, left in accessibility space: a
// part of a unit of accessibility work (see os::Accessibility::run).
std::optional<QRectF> axSelectionBounds(const os::ElementRef& focused, bool requiringSelection);
// Accessibility's top-left space to the global space; unchanged without screens.
QRectF convertFromAXSpace(const QRectF& rect);
// `lift` is half the capsule height of the live overlay style (compactLift,
// regularLift or largeLift).
Point2 anchor(const Located& located, std::optional<QPointF> cursor, double gap, double leadingRatio, double lift);
double glyphTop(const Located& located, double leadingRatio);
// Whether an accessibility box (global space) can place the capsule of a
// selection made with the pointer at `pointer`: it has a height and reaches
// the pointer's line. Some applications report boxes elsewhere (a word 0 px
// tall, a line far above its text); the pointer places the capsule then.
bool fitsThePointersLine(const QRectF& box, QPointF pointer);
std::optional<Located> locate(std::optional<QPointF> fallback);
std::optional<QRectF> rect(std::optional<QPointF> fallback);

} // namespace SelectionBounds

} // namespace qelt
