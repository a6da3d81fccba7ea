#pragma once

// The tray icon, drawn in code rather than loaded from a file: a bamboo stem of
// two segments with two leaves on a 16 by 16 point canvas. The drawing is a
// template: one ink, opaque where the bamboo is, tinted by whoever shows it. A
// paused system shows the same bamboo faded to 40 %, a missing accessibility
// permission a warning triangle instead.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace qelt
{

class MenuBarIcon
{
public:
    enum class Kind { normal, paused, permissionMissing };

    // One leaf: where it joins the stem, its point, how far its centre line
    // bows (a fraction of the base-to-tip distance, the sign picks the side) and
    // its half-thickness in the middle (the same kind of fraction).
    struct Leaf {
        QPointF base;
        QPointF tip;
        double bend = 0;
        double width = 0;

        // Outer edge from base to tip, then the inner edge back: 2·samples + 2 points.
        QList<QPointF> outline(int samples) const;
        QPainterPath path(int samples) const;
    };

    static constexpr QSizeF canvas { 16, 16 };
    static constexpr int leafSamples = 36;
    static const Leaf leafA; // rises to the upper right
    static const Leaf leafB; // falls to the lower right

    // The stem's two segments at a device scale, edges snapped to device pixels
    // (coordinates in points, origin top left, y down).
    static QList<QRectF> culmRects(double scale);
    static QPainterPath culmPath(double scale);
    // The whole bamboo: stem and both leaves.
    static QPainterPath bambooPath(double scale);

    // 1 for the normal icon, 0.4 paused.
    static double ink(Kind kind);

    // The template drawing at a device scale: `ink` colour, transparent elsewhere.
    static QImage bambooImage(double ink, double scale, const QColor& color = Qt::black);
    static QImage warningImage(double scale, const QColor& color = Qt::black);
    // The kind's image at a device scale, tinted with the colour.
    static QImage image(Kind kind, double scale, const QColor& color = Qt::black);
    // 1× and 2× images of the kind in one icon.
    static QIcon icon(Kind kind, const QColor& color);
};

} // namespace qelt
