#pragma once

// The small hint that names an overlay button whose label is not shown: a
// line (lines, when it is long) on an opaque rounded background, just below
// the button and centred on it (above it when there is no room below), so
// that it reads over any document where the user looks. A window of its own,
// so it may extend beyond the overlay; it never takes focus, clicks or
// hovering.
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

    // Lays the hint out under the button's frame (`anchor`) and shows it;
    // the visible frame of the overlay's screen keeps it on screen.
    void show(const QString& text, const QRectF& anchor, const std::optional<QRectF>& visibleFrame);

    const QString& text() const
    {
        return m_text;
    }
    // Where the shown hint is, in the global y-up space.
    QRectF frame() const
    {
        return m_frame;
    }
    // Where the hint goes, in the global y-up space, for a text of the given
    // size, named the button at `anchor`.
    static QRectF layout(QSizeF textSize, const QRectF& anchor, const std::optional<QRectF>& visibleFrame);
    // The label's font: 11 points, regular.
    static QFont labelFont();
    // The lines the text is drawn in: one, or the text broken at the widest a
    // hint may be, so that a long hint shows whole. They are measured and
    // drawn as they are, never broken again where they are drawn.
    static QStringList lines(const QString& text);
    // The room the text takes: its widest line, and its lines one below the other.
    static QSizeF textSize(const QString& text);
    // Where the text is drawn in a hint that fills `rect`, and in what
    // colours: the text and the background it reads on.
    static QRectF textRect(const QRectF& rect);
    static QColor textColor();
    static QColor backgroundColor();
    // Draws a hint of the text filling the rectangle.
    static void paint(QPainter& painter, const QRectF& rect, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QRectF m_frame;
};

} // namespace qelt
