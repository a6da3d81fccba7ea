#pragma once

// Keeps a turn of the mouse wheel that scrolls the settings window from
// changing a value on its way. A drop-down, number field, slider or tab row of
// the window, or of a dialog it opens, takes the wheel only while it has the
// keyboard focus (clicked or tabbed into); otherwise the wheel goes on to what
// lies beneath it, the scrolled pane. The wheel gives none of them the focus
// either: each is left to take it by a click or the Tab key.
//
// One object on the application watches every widget of the window and its
// dialogs, those built later included.

#include <QObject>
#include <QPointer>

class QWidget;

namespace qelt
{

class WheelFocusGuard final : public QObject
{
public:
    // Guards `window` and the windows opened over it for as long as both this
    // object and the window live.
    explicit WheelFocusGuard(QWidget* window, QObject* parent = nullptr);

    // Whether the wheel changes the value of `widget` (a scroll bar's is the
    // scrolling itself, and is not counted).
    static bool takesValueFromWheel(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether `widget` is in the guarded window or in a window opened over it.
    bool guards(const QWidget* widget) const;

    QPointer<QWidget> m_window;
};

} // namespace qelt
