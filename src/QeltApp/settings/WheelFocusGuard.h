#pragma once

// Keeps a turn of the mouse wheel that scrolls the settings window from
// changing a value on its way. A drop-down, number field, slider or tab row of
// the window, or of a dialog it opens, takes the wheel only while it has the
// keyboard focus (clicked or tabbed into); otherwise the wheel goes on to what
// lies beneath it, the scrolled pane. The wheel gives none of them the focus
// either: each is left to take it by a click or the Tab key.
//
// A focused control takes only a turn aimed at it: the notches of the wheel
// make one gesture while each follows the one before by less than
// gesturePauseMs (as web browsers hold a wheel gesture on what it began on),
// and a click ends it. A gesture that began over the focused control turns it
// while the pointer stays on it; any other gesture scrolls, and goes on
// scrolling when the scrolling brings the focused control under the pointer.
//
// A change a gesture made that the user refused when asked (a limit that
// would delete kept screenshots) hands the wheel back to the pane: the rest
// of that reading, the pointer where it was, scrolls on past the control,
// until the pointer moves or a click aims anew.
//
// One object on the application watches every widget of the window and its
// dialogs, those built later included.

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <optional>

class QWheelEvent;
class QWidget;

namespace qelt
{

class WheelFocusGuard final : public QObject
{
public:
    // The pause between two notches that ends a gesture.
    static constexpr quint64 gesturePauseMs = 1500;

    // Guards `window` and the windows opened over it for as long as both this
    // object and the window live.
    explicit WheelFocusGuard(QWidget* window, QObject* parent = nullptr);

    // Whether the wheel changes the value of `widget` (a scroll bar's is the
    // scrolling itself, and is not counted).
    static bool takesValueFromWheel(const QWidget* widget);

    // The user refused the change just made to `control`: if the wheel's
    // gesture made it, the wheel with the pointer where it is scrolls on.
    // Told to the guard of the control's window; nothing without one.
    static void refused(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether `widget` is in the guarded window or in a window opened over it.
    bool guards(const QWidget* widget) const;
    // Follows the gestures through a notch the windowing system delivered,
    // first to `widget`, the one under the pointer.
    void followNotch(QWidget* widget, const QWheelEvent& wheel);

    QPointer<QWidget> m_window;
    // The time of the last notch (the event's timestamp, in milliseconds);
    // none before the first and after a click.
    std::optional<quint64> m_notchTime;
    // The focused control the gesture of that notch turns; none while it
    // scrolls.
    QPointer<QWidget> m_gestureControl;
    // Where the pointer was at that notch, on the screen.
    QPointF m_notchAt;
    // A control whose change by the wheel the user refused, and where the
    // pointer was: from there the wheel scrolls past it.
    struct Refused {
        QPointer<QWidget> control;
        QPointF at;
    };
    std::optional<Refused> m_refused;
};

} // namespace qelt
