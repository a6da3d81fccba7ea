#pragma once

// The screens and the mouse in the desktop code's global space: points, origin
// at the bottom-left corner of the primary screen, y growing upwards. The
// window system and accessibility report rectangles from the top-left corner of
// the primary screen with y growing downwards; `fromTopLeft` and `toTopLeft`
// are the one conversion between the two, and everything above the platform
// layer sees only the global space.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace qelt::os
{

struct ScreenInfo {
    QRectF frame; // x, y = minimum x and minimum y of the screen in global space
    QRectF visibleFrame; // the frame without panels and docks
    double backingScale = 1; // device pixels per point
    QString name;
    bool operator==(const ScreenInfo&) const = default;
};

// The top of a rectangle in the y-up space (its maximum y).
inline double maxY(const QRectF& rect)
{
    return rect.y() + rect.height();
}

class Screens
{
public:
    virtual ~Screens() = default;

    // Every screen, the primary one first; empty when none is known.
    virtual QList<ScreenInfo> screens() const = 0;
    // The screen that holds the focused window; nothing when that cannot be
    // told (callers then take the first screen).
    virtual std::optional<ScreenInfo> mainScreen() const = 0;
    // Where the mouse pointer is now.
    virtual QPointF mouseLocation() const = 0;
    // Whether our translucent windows show what is below them. On an X server
    // that takes a compositing manager; without one their transparent pixels
    // are black.
    virtual bool showsTranslucency() const = 0;

    // Top-left, y-down rectangles and points of the primary screen to the global
    // space and back. Without any screen they come back unchanged.
    QRectF fromTopLeft(const QRectF& rect) const;
    QRectF toTopLeft(const QRectF& rect) const;
    QPointF fromTopLeft(const QPointF& point) const;
    QPointF toTopLeft(const QPointF& point) const;

    // The mirror line of the conversion: the maximum y of the primary screen.
    std::optional<double> primaryTop() const;
};

} // namespace qelt::os
