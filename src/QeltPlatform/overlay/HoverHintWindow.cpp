#include "QeltPlatform/overlay/HoverHintWindow.h"

#include "QeltPlatform/os/Platform.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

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

QSizeF HoverHintWindow::textSize(const QString& text)
{
    const QFontMetricsF metrics(labelFont());
    const qreal oneLine = metrics.horizontalAdvance(text);
    if (oneLine + 2 * horizontalPadding <= maxWidth) {
        return QSizeF(oneLine, metrics.height());
    }
    const QRectF wrapped = metrics.boundingRect(QRectF(0, 0, maxWidth - 2 * horizontalPadding, 1e6), textFlags, text);
    return wrapped.size();
}

QRectF HoverHintWindow::layout(QSizeF textSize, const QRectF& below, const std::optional<QRectF>& visibleFrame)
{
    const qreal width = std::min(std::ceil(textSize.width()) + 2 * horizontalPadding, maxWidth);
    const qreal height = std::ceil(textSize.height()) + 2 * verticalPadding;
    qreal x = below.center().x() - width / 2;
    qreal y = below.top() - gap - height; // y up: top() is the lower edge
    if (visibleFrame) {
        if (y < visibleFrame->top()) {
            y = below.bottom() + gap;
        }
        x = std::max(x, visibleFrame->left() + edgeInset);
        x = std::min(x, visibleFrame->right() - width - edgeInset);
    }
    return QRectF(x, y, width, height);
}

void HoverHintWindow::show(const QString& text, const QRectF& below, const std::optional<QRectF>& visibleFrame)
{
    m_text = text;
    setAccessibleName(text);
    const QRectF frame = layout(textSize(text), below, visibleFrame);
    // Global y-up points to the window system's top-left space, as the
    // overlay's own window is placed.
    const QRectF topLeft = os::current().screens().toTopLeft(frame);
    setGeometry(QRect(QPoint(int(std::lround(topLeft.x())), int(std::lround(topLeft.y()))),
        QSize(int(std::lround(topLeft.width())), int(std::lround(topLeft.height())))));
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
    // A dark, slightly translucent heads-up background with light text, in
    // light and dark desktops alike.
    painter.fillPath(shape, QColor(32, 32, 34, 224));
    painter.setPen(textColor());
    painter.setFont(labelFont());
    painter.drawText(textRect(rect), textFlags, text);
    painter.restore();
}

} // namespace qelt
