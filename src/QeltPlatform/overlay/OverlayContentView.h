#pragma once

// The overlay window's content: turns the mouse into overlay events, button
// highlights, button taps, panel drags and outside taps, and reports them
// through callbacks. It knows neither the state machine nor the surface: the
// overlay controller installs the callbacks and answers the hit tests.
//
// Points handed to callbacks and hit tests are in the view's own coordinates.
// A click is a press and a release on the same button; a press on a drag
// handle that moves 4 points or more on either axis drags the panel instead.

#include "QeltCore/overlay/OverlayStateMachine.h"

#include <QPoint>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace qelt
{

class OverlayContentView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double dragThreshold = 4;

    explicit OverlayContentView(QWidget* parent = nullptr);

    std::function<void(const OverlayEvent&)> onEvent;
    std::function<std::optional<QString>(const QPoint&)> actionHitTest;
    std::function<void(const std::optional<QString>&)> onHighlight;
    std::function<void(const QString&)> onActionTap;
    std::function<bool(const QPoint&)> dragHitTest;
    std::function<void()> onDragMoved;
    std::function<bool(const QPoint&)> contentHitTest;
    std::function<void()> onOutsideTap;

    // A tap on the action, as a click on its button reports it.
    void tapAction(const QString& id);

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Subviews (the surface) keep the view's bounds.
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isOutside(const QPoint& point) const;
    std::optional<QString> hitAction(const QPoint& point) const;
    void leftDown(QMouseEvent* event);
    void rightDown(QMouseEvent* event);
    void dragged(QMouseEvent* event);

    std::optional<QString> m_pressedActionID;
    // A left press on the view that has not been released yet.
    bool m_pressing = false;
    bool m_dragEligible = false;
    bool m_isDraggingPanel = false;
    QPointF m_dragInitialWindowOrigin;
    QPointF m_dragInitialMouseScreen;
};

} // namespace qelt
