#include "QeltPlatform/overlay/TimerFrameTicker.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace qelt
{

TimerFrameTicker::TimerFrameTicker(QWidget* view)
    : m_view(view)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_clock.start();
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (onFrame) {
            onFrame(static_cast<double>(m_clock.nsecsElapsed()) / 1e9);
        }
    });
}

int TimerFrameTicker::intervalMs(double refreshHz, int minHz, int maxHz)
{
    const double hz = std::clamp(
        std::isfinite(refreshHz) && refreshHz > 0 ? refreshHz : 60.0, double(minHz), double(std::max(minHz, maxHz)));
    return std::max(1, static_cast<int>(std::lround(1000.0 / hz)));
}

void TimerFrameTicker::setRunning(bool running, int minHz, int maxHz)
{
    if (!running) {
        m_timer.stop();
        return;
    }
    const QScreen* screen = m_view && m_view->screen() ? m_view->screen() : QGuiApplication::primaryScreen();
    m_timer.setInterval(intervalMs(screen ? screen->refreshRate() : 60.0, minHz, maxHz));
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

} // namespace qelt
