#include "QeltPlatform/overlay/OverlayContentView.h"

#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/overlay/OverlayPanel.h"

#include <QGuiApplication>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPointer>

#include <cmath>
#include <utility>

namespace qelt
{

namespace
{

// The pointer in global space (y up), where the panel's frame lives too.
QPointF screenLocation(const QMouseEvent* event)
{
    return os::current().screens().fromTopLeft(event->globalPosition());
}

} // namespace

OverlayContentView::OverlayContentView(QWidget* parent)
    : QWidget(parent)
{
    // Moves are reported although the panel never has the keyboard and the
    // application is not active, wherever the pointer is in the window: a
    // move over the surface's buttons and views goes to the widget under the
    // pointer and, without a button held, stops there, while every widget
    // above it that asks for hover events is told of it.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

bool OverlayContentView::isOutside(const QPoint& point) const
{
    return contentHitTest && !contentHitTest(point);
}

std::optional<QString> OverlayContentView::hitAction(const QPoint& point) const
{
    return actionHitTest ? actionHitTest(point) : std::nullopt;
}

bool OverlayContentView::event(QEvent* event)
{
    // A move with a button held is a press's, or a drag's, or a selection's
    // in a text view: no highlight follows it.
    if (event->type() == QEvent::HoverMove && !m_pressing && QGuiApplication::mouseButtons() == Qt::NoButton
        && onHighlight) {
        onHighlight(hitAction(static_cast<QHoverEvent*>(event)->position().toPoint()));
    }
    return QWidget::event(event);
}

void OverlayContentView::mouseMoveEvent(QMouseEvent* event)
{
    // A move without a button is reported as it hovers (event()).
    if (event->buttons() & Qt::LeftButton) {
        dragged(event);
    }
}

void OverlayContentView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (onHighlight) {
        onHighlight(std::nullopt);
    }
}

void OverlayContentView::hideEvent(QHideEvent* event)
{
    // A release after the overlay went away is not the view's.
    m_pressing = false;
    QWidget::hideEvent(event);
}

void OverlayContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->setGeometry(rect());
    }
}

void OverlayContentView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressing = true;
        leftDown(event);
    } else if (event->button() == Qt::RightButton) {
        rightDown(event);
    }
}

void OverlayContentView::leftDown(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (isOutside(point)) {
        if (onOutsideTap) {
            onOutsideTap();
        }
        return;
    }
    m_pressedActionID = hitAction(point);
    if (onHighlight) {
        onHighlight(m_pressedActionID);
    }
    m_dragEligible = dragHitTest ? dragHitTest(point) : false;
    const auto* panel = dynamic_cast<const OverlayPanel*>(window());
    m_dragInitialWindowOrigin = panel ? panel->frame().topLeft() : QPointF();
    m_dragInitialMouseScreen = screenLocation(event);
    if (onEvent) {
        onEvent(OverlayEvent::pressDown());
    }
}

void OverlayContentView::rightDown(QMouseEvent* event)
{
    if (isOutside(event->position().toPoint())) {
        if (onOutsideTap) {
            onOutsideTap();
        }
        return;
    }
    if (onEvent) {
        onEvent(OverlayEvent::contextClick());
    }
}

void OverlayContentView::dragged(QMouseEvent* event)
{
    auto* panel = dynamic_cast<OverlayPanel*>(window());
    if (!m_dragEligible || !panel) {
        return;
    }
    const QPointF d = screenLocation(event) - m_dragInitialMouseScreen;
    if (!m_isDraggingPanel) {
        if (std::abs(d.x()) < dragThreshold && std::abs(d.y()) < dragThreshold) {
            return;
        }
        m_isDraggingPanel = true;
        m_pressedActionID.reset();
        if (onHighlight) {
            onHighlight(std::nullopt);
        }
    }
    // The panel follows the pointer exactly, even off the screen.
    panel->setOrigin(m_dragInitialWindowOrigin + d);
    if (onDragMoved) {
        onDragMoved();
    }
}

void OverlayContentView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressing = false;
    if (onEvent) {
        onEvent(OverlayEvent::pressUp());
    }
    m_isDraggingPanel = false;
    m_dragEligible = false;
    const auto released = hitAction(event->position().toPoint());
    const auto pressed = std::exchange(m_pressedActionID, std::nullopt);
    if (released && released == pressed) {
        tapAction(*released);
    } else if (onHighlight) {
        onHighlight(std::nullopt);
    }
}

void OverlayContentView::tapAction(const QString& id)
{
    // The owner may answer a tap by tearing the overlay down.
    const QPointer<OverlayContentView> self(this);
    if (onActionTap) {
        onActionTap(id);
    }
    if (self && onHighlight) {
        onHighlight(std::nullopt);
    }
}

} // namespace qelt
