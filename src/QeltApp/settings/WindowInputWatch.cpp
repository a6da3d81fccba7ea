#include "QeltApp/settings/WindowInputWatch.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace qelt
{

namespace
{

// The keys that only change what the next key means, and the locks.
bool isModifierOrLock(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

} // namespace

WindowInputWatch::WindowInputWatch(QWidget* window, std::function<void()> onInput, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_onInput(std::move(onInput))
{
    QCoreApplication::instance()->installEventFilter(this);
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
        counts = !isModifierOrLock(static_cast<const QKeyEvent*>(event)->key());
        break;
    case QEvent::Wheel:
        counts = true;
        break;
    default:
        break;
    }
    // Qt hands an event the widget under the pointer or the focus leaves on to
    // its parents: the sign is given again, and means the same.
    if (counts && event->spontaneous() && m_window && m_onInput && watched->isWidgetType()
        && within(static_cast<const QWidget*>(watched), m_window)) {
        m_onInput();
    }
    return false;
}

} // namespace qelt
