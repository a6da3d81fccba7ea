#pragma once

// The small hint that names an overlay button whose label is not shown: a
// line (lines, when it is long) on a translucent rounded background, just below the overlay (above it
// when there is no room below). A window of its own, so it may extend beyond
// the overlay; it never takes focus, clicks or hovering.
//
// Rectangles are in the global space of the overlay: points, origin at the
// bottom-left of the primary screen, y up.

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

#include <optional>

namespace qelt
{

class HoverHintWindow final : public QWidget
{
public:
    HoverHintWindow();

    // Lays the hint out under the overlay's frame and shows it; the visible
    // frame of the overlay's screen keeps it on screen.
    void show(const QString& text, const QRectF& below, const std::optional<QRectF>& visibleFrame);

    const QString& text() const
    {
        return m_text;
    }
    // Where the hint goes, in the global y-up space, for a text of the given
    // size.
    static QRectF layout(QSizeF textSize, const QRectF& below, const std::optional<QRectF>& visibleFrame);
    // The label's font: 11 points, regular.
    static QFont labelFont();
    // The room the text takes: one line, or lines wrapped at the widest a
    // hint may be, so that a long hint shows whole.
    static QSizeF textSize(const QString& text);
    // Where the text is drawn in a hint that fills `rect`, and in what colour.
    static QRectF textRect(const QRectF& rect);
    static QColor textColor();
    // The flags the text is drawn and measured with.
    static constexpr int textFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    // Draws a hint of the text filling the rectangle.
    static void paint(QPainter& painter, const QRectF& rect, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace qelt
