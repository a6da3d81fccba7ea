#pragma once

// Tells of the user's input in a window and in the windows opened over it (its
// dialogs, menus and drop-down lists): a press of the left or right mouse
// button, a key other than a modifier or lock, a turn of the wheel. In another
// application that input is the sign that the user has turned there; this
// lets one of our own windows give the same sign. Only what the windowing
// system delivers counts, not what the program sends itself.

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace qelt
{

class WindowInputWatch final : public QObject
{
public:
    // Watches `window` for as long as both this object and the window live.
    WindowInputWatch(QWidget* window, std::function<void()> onInput, QObject* parent = nullptr);

    // Whether `widget` lies in `window` or in a window opened over it.
    static bool within(const QWidget* widget, const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_onInput;
};

} // namespace qelt
