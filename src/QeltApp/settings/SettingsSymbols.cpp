#include "QeltApp/settings/SettingsSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <map>

namespace qelt::SettingsSymbols
{

namespace
{

// Each mark is drawn on a 16 × 16 grid; the painter is scaled to the size.
using Draw = std::function<void(QPainter&, const QColor&)>;

void keyShape(QPainter& p, const QColor& c, bool filled)
{
    QPainterPath path;
    path.addEllipse(QPointF(5, 8), 3.6, 3.6);
    p.setBrush(filled ? QBrush(c) : Qt::NoBrush);
    p.drawPath(path);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(8.2, 8), QPointF(14.5, 8));
    p.drawLine(QPointF(12.5, 8), QPointF(12.5, 10.5));
    p.drawLine(QPointF(14.5, 8), QPointF(14.5, 10));
    if (filled) {
        QPen hole = p.pen();
        hole.setColor(Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(4.2, 8), 0.9, 0.9);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

void eyeShape(QPainter& p)
{
    QPainterPath eye;
    eye.moveTo(1.5, 8);
    eye.quadTo(8, 1.5, 14.5, 8);
    eye.quadTo(8, 14.5, 1.5, 8);
    p.drawPath(eye);
    p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
}

const std::map<QString, Draw>& marks()
{
    static const std::map<QString, Draw> table = {
        { "plus",
            [](QPainter& p, const QColor&) {
                p.drawLine(QPointF(8, 3), QPointF(8, 13));
                p.drawLine(QPointF(3, 8), QPointF(13, 8));
            } },
        { "minus", [](QPainter& p, const QColor&) { p.drawLine(QPointF(3, 8), QPointF(13, 8)); } },
        { "key", [](QPainter& p, const QColor& c) { keyShape(p, c, false); } },
        { "key.fill", [](QPainter& p, const QColor& c) { keyShape(p, c, true); } },
        { "eye", [](QPainter& p, const QColor&) { eyeShape(p); } },
        { "eye.slash",
            [](QPainter& p, const QColor&) {
                eyeShape(p);
                p.drawLine(QPointF(2.5, 2.5), QPointF(13.5, 13.5));
            } },
        { "chevron.up.chevron.down",
            [](QPainter& p, const QColor&) {
                p.drawPolyline(QPolygonF({ QPointF(5, 6.5), QPointF(8, 3.5), QPointF(11, 6.5) }));
                p.drawPolyline(QPolygonF({ QPointF(5, 9.5), QPointF(8, 12.5), QPointF(11, 9.5) }));
            } },
        { "doc.on.doc",
            [](QPainter& p, const QColor&) {
                p.drawRoundedRect(QRectF(5.5, 5, 8, 9.5), 1.5, 1.5);
                p.drawPolyline(QPolygonF({ QPointF(3, 11), QPointF(3, 2.5), QPointF(10, 2.5) }));
            } },
        { "lock",
            [](QPainter& p, const QColor& c) {
                p.setBrush(c);
                p.drawRoundedRect(QRectF(3.5, 7.5, 9, 6.5), 1.2, 1.2);
                p.setBrush(Qt::NoBrush);
                p.drawArc(QRectF(5.2, 2.5, 5.6, 9), 0, 180 * 16);
            } },
        { "cube",
            [](QPainter& p, const QColor&) {
                p.drawPolygon(QPolygonF({ QPointF(8, 1.8), QPointF(13.8, 5), QPointF(13.8, 11), QPointF(8, 14.2),
                    QPointF(2.2, 11), QPointF(2.2, 5) }));
                p.drawPolyline(QPolygonF({ QPointF(2.2, 5), QPointF(8, 8.2), QPointF(13.8, 5) }));
                p.drawLine(QPointF(8, 8.2), QPointF(8, 14.2));
            } },
        { "arrow.triangle.branch",
            [](QPainter& p, const QColor&) {
                p.drawLine(QPointF(8, 14.5), QPointF(8, 8));
                p.drawPolyline(
                    QPolygonF({ QPointF(3, 3), QPointF(3, 5), QPointF(8, 8), QPointF(13, 5), QPointF(13, 3) }));
                p.drawPolyline(QPolygonF({ QPointF(1.5, 4.5), QPointF(3, 2.5), QPointF(4.5, 4.5) }));
                p.drawPolyline(QPolygonF({ QPointF(11.5, 4.5), QPointF(13, 2.5), QPointF(14.5, 4.5) }));
            } },
        { "character.bubble",
            [](QPainter& p, const QColor&) {
                p.drawRoundedRect(QRectF(1.5, 2, 13, 10), 3, 3);
                p.drawLine(QPointF(5, 12), QPointF(4, 14.5));
                p.drawPolyline(QPolygonF({ QPointF(5.5, 10), QPointF(8, 4), QPointF(10.5, 10) }));
                p.drawLine(QPointF(6.5, 8), QPointF(9.5, 8));
            } },
        { "command",
            [](QPainter& p, const QColor&) {
                p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 2, 2);
                p.drawLine(QPointF(4.5, 10), QPointF(11.5, 10));
                p.drawPoint(QPointF(4.5, 6.5));
                p.drawPoint(QPointF(8, 6.5));
                p.drawPoint(QPointF(11.5, 6.5));
            } },
        { "square.grid.2x2",
            [](QPainter& p, const QColor&) {
                for (double x : { 2.0, 9.0 }) {
                    for (double y : { 2.0, 9.0 }) {
                        p.drawRoundedRect(QRectF(x, y, 5, 5), 1, 1);
                    }
                }
            } },
        { "list.bullet.rectangle",
            [](QPainter& p, const QColor&) {
                p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
                for (double y : { 5.5, 8.0, 10.5 }) {
                    p.drawPoint(QPointF(4.5, y));
                    p.drawLine(QPointF(6.5, y), QPointF(11.5, y));
                }
            } },
        { "nosign",
            [](QPainter& p, const QColor&) {
                p.drawEllipse(QPointF(8, 8), 6, 6);
                p.drawLine(QPointF(3.8, 3.8), QPointF(12.2, 12.2));
            } },
        { "clock.arrow.circlepath",
            [](QPainter& p, const QColor&) {
                p.drawArc(QRectF(2, 2, 12, 12), 120 * 16, 300 * 16);
                p.drawPolyline(QPolygonF({ QPointF(1.5, 3), QPointF(3, 5.2), QPointF(5.3, 4) }));
                p.drawPolyline(QPolygonF({ QPointF(8, 5), QPointF(8, 8), QPointF(10.5, 9.5) }));
            } },
        { "paintpalette",
            [](QPainter& p, const QColor& c) {
                QPainterPath path;
                path.moveTo(8, 1.8);
                path.cubicTo(15, 1.8, 15.5, 10, 11, 10);
                path.cubicTo(8.5, 10, 10, 14.2, 7.5, 14.2);
                path.cubicTo(1, 14.2, 1, 1.8, 8, 1.8);
                p.drawPath(path);
                p.setBrush(c);
                for (QPointF dot : { QPointF(5, 6), QPointF(8, 4.5), QPointF(11, 6), QPointF(5, 10) }) {
                    p.drawEllipse(dot, 0.9, 0.9);
                }
            } },
        { "gearshape",
            [](QPainter& p, const QColor&) {
                p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
                QPolygonF gear;
                for (int i = 0; i < 16; ++i) {
                    const double angle = i * M_PI / 8;
                    const double r = (i % 2 == 0) ? 6.3 : 4.9;
                    gear << QPointF(8 + r * std::cos(angle), 8 + r * std::sin(angle));
                }
                p.drawPolygon(gear);
            } },
        { "info.circle",
            [](QPainter& p, const QColor& c) {
                p.drawEllipse(QPointF(8, 8), 6.2, 6.2);
                p.drawLine(QPointF(8, 7), QPointF(8, 11.5));
                p.setBrush(c);
                p.drawEllipse(QPointF(8, 4.8), 0.6, 0.6);
            } },
        { "laptopcomputer",
            [](QPainter& p, const QColor&) {
                p.drawRoundedRect(QRectF(3, 3, 10, 7.5), 1, 1);
                p.drawLine(QPointF(1, 12.5), QPointF(15, 12.5));
            } },
    };
    return table;
}

} // namespace

bool has(const QString& name)
{
    return marks().contains(name);
}

QIcon icon(const QString& name, const QColor& color, int size)
{
    const auto found = marks().find(name);
    if (found == marks().end()) {
        return {};
    }
    QIcon result;
    for (qreal dpr : { 1.0, 2.0 }) {
        QPixmap pixmap(QSize(size, size) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 16.0, size / 16.0);
        QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        found->second(painter, color);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace qelt::SettingsSymbols
