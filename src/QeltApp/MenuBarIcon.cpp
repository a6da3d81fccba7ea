#include "QeltApp/MenuBarIcon.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace qelt
{

namespace
{

// v·s rounded to whole device pixels (halves away from zero), back in points.
double snap(double v, double s)
{
    return std::round(v * s) / s;
}

} // namespace

const MenuBarIcon::Leaf MenuBarIcon::leafA { { 6, 7.4 }, { 14.5, 1.6 }, 0.071, 0.1139 };
const MenuBarIcon::Leaf MenuBarIcon::leafB { { 6, 8.6 }, { 14.5, 14.4 }, -0.118, 0.12432 };

QList<QPointF> MenuBarIcon::Leaf::outline(int samples) const
{
    const int n = std::max(samples, 0);
    const double dx = tip.x() - base.x();
    const double dy = tip.y() - base.y();
    const double length = std::hypot(dx, dy);
    const double sagitta = length * bend;
    const double radius = (length * length / 4 + sagitta * sagitta) / (2 * sagitta);
    const QPointF middle = (base + tip) / 2;
    const QPointF centre(middle.x() + dy / length * (radius - sagitta), middle.y() - dx / length * (radius - sagitta));

    const double a0 = std::atan2(base.y() - centre.y(), base.x() - centre.x());
    double a1 = std::atan2(tip.y() - centre.y(), tip.x() - centre.x());
    while (a1 - a0 > std::numbers::pi) {
        a1 -= 2 * std::numbers::pi;
    }
    while (a1 - a0 < -std::numbers::pi) {
        a1 += 2 * std::numbers::pi;
    }
    const double sweep = a1 - a0;
    const double r = std::abs(radius);
    const double h = length * width;

    auto edgePoint = [&](int i, double side) {
        const double t = n == 0 ? 0 : double(i) / n;
        const double a = a0 + t * sweep;
        const double distance = r + side * h * std::sin(t * std::numbers::pi);
        return QPointF(centre.x() + std::cos(a) * distance, centre.y() + std::sin(a) * distance);
    };
    QList<QPointF> points;
    points.reserve(2 * n + 2);
    for (int i = 0; i <= n; ++i) {
        points.append(edgePoint(i, 1));
    }
    for (int i = n; i >= 0; --i) {
        points.append(edgePoint(i, -1));
    }
    return points;
}

QPainterPath MenuBarIcon::Leaf::path(int samples) const
{
    const QList<QPointF> points = outline(samples);
    const int n = std::max(samples, 0);
    QPainterPath result;
    result.moveTo(points.first());
    for (int i = 1; i <= n; ++i) {
        result.lineTo(points[i]);
    }
    // The inner edge comes back from the point before the tip down to the base:
    // both edges share their ends, so the leaf tapers at both.
    for (int i = n + 2; i < points.size(); ++i) {
        result.lineTo(points[i]);
    }
    result.closeSubpath();
    return result;
}

QList<QRectF> MenuBarIcon::culmRects(double scale)
{
    const double s = std::max(scale, 1.0);
    const double x0 = snap(2, s);
    const double x1 = snap(5, s);
    const double y0 = snap(1, s);
    const double y1 = snap(7.5, s);
    const double gap = std::max(y0, 1 / s);
    const double y2 = y1 + gap;
    const double y3 = snap(15, s);
    return { QRectF(x0, y0, x1 - x0, y1 - y0), QRectF(x0, y2, x1 - x0, y3 - y2) };
}

QPainterPath MenuBarIcon::culmPath(double scale)
{
    QPainterPath path;
    for (const QRectF& rect : culmRects(scale)) {
        path.addRect(rect);
    }
    return path;
}

QPainterPath MenuBarIcon::bambooPath(double scale)
{
    QPainterPath path = culmPath(scale);
    path.addPath(leafA.path(leafSamples));
    path.addPath(leafB.path(leafSamples));
    return path;
}

double MenuBarIcon::ink(Kind kind)
{
    return kind == Kind::paused ? 0.4 : 1.0;
}

namespace
{

QImage blankCanvas(double scale)
{
    const double s = std::max(scale, 1.0);
    QImage image(
        QSize(int(std::ceil(MenuBarIcon::canvas.width() * s)), int(std::ceil(MenuBarIcon::canvas.height() * s))),
        QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(s);
    return image;
}

} // namespace

QImage MenuBarIcon::bambooImage(double ink, double scale, const QColor& color)
{
    QImage image = blankCanvas(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color;
    fill.setAlphaF(float(color.alphaF() * ink));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(bambooPath(scale));
    return image;
}

QImage MenuBarIcon::warningImage(double scale, const QColor& color)
{
    // A filled triangle with the exclamation mark cut out of it, in the same
    // single ink as the bamboo so that it is tinted the same way.
    QImage image = blankCanvas(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(8, 1);
    triangle.lineTo(15.5, 15);
    triangle.lineTo(0.5, 15);
    triangle.closeSubpath();
    QPainterPath mark;
    mark.addRoundedRect(QRectF(7, 5, 2, 6), 1, 1);
    mark.addEllipse(QPointF(8, 13), 1.0, 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(triangle.subtracted(mark));
    return image;
}

QImage MenuBarIcon::image(Kind kind, double scale, const QColor& color)
{
    if (kind == Kind::permissionMissing) {
        return warningImage(scale, color);
    }
    return bambooImage(ink(kind), scale, color);
}

QIcon MenuBarIcon::icon(Kind kind, const QColor& color)
{
    QIcon result;
    for (double scale : { 1.0, 2.0 }) {
        result.addPixmap(QPixmap::fromImage(image(kind, scale, color)));
    }
    return result;
}

} // namespace qelt
