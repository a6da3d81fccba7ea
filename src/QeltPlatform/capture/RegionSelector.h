#pragma once

// Lets the user drag a rectangle anywhere on the screens and hands it, in the
// global space (points, origin bottom-left of the primary screen, y up), to a
// completion called exactly once per selection. Escape, a click without a drag
// or a rectangle narrower or lower than 8 points gives none.
//
// Every screen is covered by a frameless window above everything that dims it;
// the dragged rectangle shows the screen undimmed with an accent outline.
// Without a compositor the dimming is painted over an image of the screen
// taken just before the windows open. The keyboard is grabbed while the
// windows are up and given back when they close, so the window the user worked
// in keeps its focus.

#include "QeltCore/time/Clock.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace qelt
{

class RegionSelectorWindow final : public QWidget
{
    Q_OBJECT

public:
    // frame: the screen's frame in the global y-up space; geometry: the same
    // screen in Qt's coordinates. frozen: the screen as it was, painted under
    // the dimming when windows cannot be translucent.
    RegionSelectorWindow(QRectF frame, QRect geometry, QImage frozen);

    std::function<void(std::optional<QRectF>)> onFinish;

    bool isDragging() const
    {
        return m_origin.has_value();
    }
    // The rectangle being dragged, in window coordinates.
    std::optional<QRectF> dragRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish(std::optional<QRectF> local);

    QRectF m_frame;
    QImage m_frozen;
    std::optional<QPointF> m_origin;
    std::optional<QPointF> m_current;
};

class RegionSelector final : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(std::optional<QRectF>)>;

    // Smallest width and height of a selection, in points.
    static constexpr double minimumSize = 8.0;

    explicit RegionSelector(QObject* parent = nullptr);
    ~RegionSelector() override;

    bool isActive() const
    {
        return !m_windows.isEmpty();
    }
    bool isDragging() const;

    // Starts a selection; does nothing at all while one runs.
    void begin(Completion completion);
    // Ends the selection with no rectangle.
    void cancel();

    const QList<QPointer<RegionSelectorWindow>>& windows() const
    {
        return m_windows;
    }

private:
    void finish(std::optional<QRectF> rect);
    void activationRound(int remaining);
    void takeKeyboard();

    QList<QPointer<RegionSelectorWindow>> m_windows;
    std::optional<Completion> m_completion;
    Timer m_activation;
    bool m_cursorPushed = false;
};

} // namespace qelt
