#pragma once

// Frames from a precise timer at the refresh rate of the screen a widget is on
// (X11 offers no vertical-blank signal to a plain client), with monotonic
// timestamps. The timer exists only while frames are wanted.

#include "QeltPlatform/os/FrameTicker.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace qelt
{

class TimerFrameTicker final : public os::FrameTicker
{
public:
    explicit TimerFrameTicker(QWidget* view);

    void setRunning(bool running, int minHz = 30, int maxHz = 120) override;
    bool isRunning() const override
    {
        return m_timer.isActive();
    }
    // The interval used for a refresh rate, kept within the asked range.
    static int intervalMs(double refreshHz, int minHz, int maxHz);

private:
    QPointer<QWidget> m_view;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace qelt
