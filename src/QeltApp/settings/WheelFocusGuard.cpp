#include "QeltApp/settings/WheelFocusGuard.h"

#include "QeltApp/settings/WindowInputWatch.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>
#include <QWidget>

namespace qelt
{

namespace
{

// Whether the keyboard focus is on `widget` or inside it (a number field's is
// on its text field).
bool holdsFocus(const QWidget* widget)
{
    const QWidget* focus = QApplication::focusWidget();
    return widget->hasFocus() || (focus && widget->isAncestorOf(focus));
}

// The control whose value a turn at `widget` would change: the nearest one at
// or above it in its window.
QWidget* valueControlAt(QWidget* widget)
{
    for (QWidget* at = widget; at; at = at->isWindow() ? nullptr : at->parentWidget()) {
        if (WheelFocusGuard::takesValueFromWheel(at)) {
            return at;
        }
    }
    return nullptr;
}

// Sent to a control whose change the user refused.
const QEvent::Type refusedEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

WheelFocusGuard::WheelFocusGuard(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool WheelFocusGuard::takesValueFromWheel(const QWidget* widget)
{
    if (qobject_cast<const QScrollBar*>(widget)) {
        return false;
    }
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QTabBar*>(widget);
}

void WheelFocusGuard::refused(QWidget* control)
{
    QEvent told(refusedEvent);
    QCoreApplication::sendEvent(control, &told);
}

bool WheelFocusGuard::guards(const QWidget* widget) const
{
    return WindowInputWatch::within(widget, m_window);
}

void WheelFocusGuard::followNotch(QWidget* widget, const QWheelEvent& wheel)
{
    const quint64 time = wheel.timestamp();
    const QPointF at = wheel.globalPosition();
    if (m_refused && (at - m_refused->at).manhattanLength() >= QApplication::startDragDistance()) {
        // The pointer moved: the user aims anew.
        m_refused.reset();
    }
    QWidget* control = valueControlAt(widget);
    if (control && (!holdsFocus(control) || (m_refused && m_refused->control == control))) {
        control = nullptr;
    }
    const bool goesOn = m_notchTime && time >= *m_notchTime && time - *m_notchTime < gesturePauseMs;
    if (!goesOn) {
        // A new gesture: it turns the focused control it began over, if any.
        m_gestureControl = control;
    } else if (m_gestureControl != control) {
        // A gesture that scrolls, or has left its control, scrolls on.
        m_gestureControl = nullptr;
    }
    m_notchTime = time;
    m_notchAt = at;
}

bool WheelFocusGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Wheel && type != QEvent::Polish && type != QEvent::MouseButtonPress && type != refusedEvent)
        || !m_window || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (type == refusedEvent) {
        if (!guards(widget)) {
            return false;
        }
        if (widget == m_gestureControl) {
            m_refused = Refused { widget, m_notchAt };
        }
        return true;
    }
    if (type == QEvent::Polish && !takesValueFromWheel(widget)) {
        return false;
    }
    if (!guards(widget)) {
        return false;
    }
    if (type == QEvent::MouseButtonPress) {
        // A click aims anew: the next notch begins a gesture.
        if (event->spontaneous()) {
            m_notchTime.reset();
            m_refused.reset();
        }
        return false;
    }
    // The windowing system delivers a notch to the widget under the pointer;
    // Qt hands it on to the widgets beneath, no longer spontaneous.
    const auto* wheel = type == QEvent::Wheel ? static_cast<const QWheelEvent*>(event) : nullptr;
    if (wheel && wheel->spontaneous()) {
        followNotch(widget, *wheel);
    }
    if (!takesValueFromWheel(widget)) {
        return false;
    }
    // Qt hands the focus to a widget that takes it by the wheel before any
    // filter sees the wheel: such a control would hold the focus, and so
    // the value, by the very turn that reached it. A click or Tab still
    // gives it the focus.
    if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) {
        widget->setFocusPolicy(Qt::StrongFocus);
    }
    if (!wheel) {
        return false;
    }
    // A wheel event the program made itself, outside the user's notches,
    // goes by the focus alone.
    const bool ofNotch = m_notchTime && *m_notchTime == wheel->timestamp();
    if (holdsFocus(widget) && (!ofNotch || widget == m_gestureControl)) {
        return false;
    }
    // Ignored and taken: Qt offers the same turn to the widget's parent,
    // and so on up to the pane that scrolls.
    event->ignore();
    return true;
}

} // namespace qelt
