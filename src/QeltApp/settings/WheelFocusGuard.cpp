#include "QeltApp/settings/WheelFocusGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QWidget>

namespace qelt
{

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

bool WheelFocusGuard::guards(const QWidget* widget) const
{
    for (const QWidget* window = widget->window(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (window == m_window) {
            return true;
        }
    }
    return false;
}

bool WheelFocusGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Wheel && type != QEvent::Polish) || !m_window || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (!takesValueFromWheel(widget) || !guards(widget)) {
        return false;
    }
    // Qt hands the focus to a widget that takes it by the wheel before any
    // filter sees the wheel: such a control would hold the focus, and so
    // the value, by the very turn that reached it. A click or Tab still
    // gives it the focus.
    if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) {
        widget->setFocusPolicy(Qt::StrongFocus);
    }
    if (type == QEvent::Polish) {
        return false;
    }
    const QWidget* focus = QApplication::focusWidget();
    if (widget->hasFocus() || (focus && widget->isAncestorOf(focus))) {
        return false;
    }
    // Ignored and taken: Qt offers the same turn to the widget's parent,
    // and so on up to the pane that scrolls.
    event->ignore();
    return true;
}

} // namespace qelt
