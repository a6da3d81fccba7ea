#include "QeltPlatform/overlay/HoverHintWindow.h"

#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace qelt
{

namespace
{

constexpr qreal horizontalPadding = 9;
constexpr qreal verticalPadding = 5;
constexpr qreal maxWidth = 360;
constexpr qreal gap = 6;
constexpr qreal edgeInset = 4;
constexpr qreal cornerRadius = 6;

} // namespace

HoverHintWindow::HoverHintWindow()
    : QWidget(nullptr,
        Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::WindowTransparentForInput)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(labelFont());
    resize(10, 10);
}

QFont HoverHintWindow::labelFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

QRectF HoverHintWindow::textRect(const QRectF& rect)
{
    return rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
}

QColor HoverHintWindow::textColor()
{
    return QColor(245, 245, 247);
}

QColor HoverHintWindow::backgroundColor()
{
    return QColor(32, 32, 34);
}

QStringList HoverHintWindow::lines(const QString& text)
{
    const QFont font = labelFont();
    const qreal room = maxWidth - 2 * horizontalPadding;
    // Text laid out to a width breaks before a line as wide as that width
    // when its last glyph reaches past its advance: a line that fits is
    // never handed to the line breaker.
    if (!text.contains(QLatin1Char('\n')) && QFontMetricsF(font).horizontalAdvance(text) <= room) {
        return { text };
    }
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList broken;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        broken << laidOut.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return broken;
}

QSizeF HoverHintWindow::textSize(const QString& text)
{
    const QFontMetricsF metrics(labelFont());
    const QStringList shown = lines(text);
    qreal widest = 0;
    for (const QString& line : shown) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return QSizeF(widest, metrics.height() * qreal(shown.size()));
}

QRectF HoverHintWindow::layout(QSizeF textSize, const QRectF& anchor, const std::optional<QRectF>& visibleFrame)
{
    const qreal width = std::min(std::ceil(textSize.width()) + 2 * horizontalPadding, maxWidth);
    const qreal height = std::ceil(textSize.height()) + 2 * verticalPadding;
    qreal x = anchor.center().x() - width / 2;
    qreal y = anchor.top() - gap - height; // y up: top() is the lower edge
    if (visibleFrame) {
        if (y < visibleFrame->top()) {
            y = anchor.bottom() + gap;
        }
        x = std::max(x, visibleFrame->left() + edgeInset);
        x = std::min(x, visibleFrame->right() - width - edgeInset);
    }
    return QRectF(x, y, width, height);
}

void HoverHintWindow::show(const QString& text, const QRectF& anchor, const std::optional<QRectF>& visibleFrame)
{
    m_text = text;
    setAccessibleName(text);
    m_frame = layout(textSize(text), anchor, visibleFrame);
    // Global y-up points to the window system's top-left space, as the
    // overlay's own window is placed.
    const QRectF topLeft = os::current().screens().toTopLeft(m_frame);
    setGeometry(QRect(QPoint(int(std::lround(topLeft.x())), int(std::lround(topLeft.y()))),
        QSize(int(std::lround(topLeft.width())), int(std::lround(topLeft.height())))));
    // Without a compositing manager the transparent corners of the rounded
    // background would be drawn black: the window is cut to its outline.
    if (os::current().screens().showsTranslucency()) {
        clearMask();
    } else {
        setMask(OverlayGeometry::roundedRegion(QRectF(rect()), cornerRadius));
    }
    QWidget::show();
    raise();
    update();
}

void HoverHintWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_text);
}

void HoverHintWindow::paint(QPainter& painter, const QRectF& rect, const QString& text)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    // A dark heads-up background with light text, in light and dark desktops
    // alike; opaque, so that no document below shows through the text. A
    // light hairline keeps its edge on a document as dark as it is.
    painter.fillPath(shape, backgroundColor());
    QPainterPath edge;
    edge.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter.strokePath(edge, QPen(QColor(255, 255, 255, 56), 1));
    painter.setPen(textColor());
    const QFont font = labelFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QStringList shown = lines(text);
    const QRectF room = textRect(rect);
    // The lines as measured, centred in the height the hint has.
    qreal baseline = room.top() + (room.height() - metrics.height() * qreal(shown.size())) / 2 + metrics.ascent();
    for (const QString& line : shown) {
        painter.drawText(QPointF(room.left(), baseline), line);
        baseline += metrics.height();
    }
    painter.restore();
}

} // namespace qelt
