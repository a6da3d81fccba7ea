#include "QeltApp/settings/WindowInputWatch.h"

#include "QeltPlatform/os/KeyEvents.h"
#include "QeltPlatform/os/x11/X11KeyFiltersFirst.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace qelt
{

WindowInputWatch::WindowInputWatch(QWidget* window, std::function<void()> onInput, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_onInput(std::move(onInput))
{
    // Ahead of the accessibility bridge whenever a key comes, however long
    // ago this was made: the bridge hands a key on only as a copy that no
    // longer tells it from one the program sends itself.
    os::x11::installKeyFilterFirst(this);
}

bool WindowInputWatch::within(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* at = widget->window(); at; at = at->parentWidget() ? at->parentWidget()->window() : nullptr) {
        if (at == window) {
            return true;
        }
    }
    return false;
}

bool WindowInputWatch::eventFilter(QObject* watched, QEvent* event)
{
    bool counts = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const Qt::MouseButton button = static_cast<const QMouseEvent*>(event)->button();
        counts = button == Qt::LeftButton || button == Qt::RightButton;
        break;
    }
    case QEvent::KeyPress:
        counts = !os::KeyEvents::isModifierKey(static_cast<const QKeyEvent*>(event)->key());
        break;
    case QEvent::Wheel:
        counts = true;
        break;
    default:
        break;
    }
    if (!counts || !event->spontaneous() || !m_window || !m_onInput) {
        return false;
    }
    // The windowing system delivers input to the window first, then Qt hands
    // it to the widget under the pointer or with the focus (a key no longer
    // as the windowing system's own); each of them, and each parent Qt hands
    // it on to, gives the sign again, which means the same.
    const QWidget* widget = nullptr;
    if (watched->isWidgetType()) {
        widget = static_cast<const QWidget*>(watched);
    } else if (const auto* window = qobject_cast<const QWindow*>(watched)) {
        widget = QWidget::find(window->winId());
    }
    if (widget && within(widget, m_window)) {
        m_onInput();
    }
    return false;
}

} // namespace qelt
