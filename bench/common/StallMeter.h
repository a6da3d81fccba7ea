#pragma once

// The longest time the main thread stays away from its event loop while a
// benchmark runs: a precise 1 ms timer ticks on the event loop all the while,
// and the longest gap between two ticks, less the tick, is the longest stall;
// the main thread's processor time between two ticks is the busiest stretch
// (the wall-clock gap also holds the time a loaded machine gives other
// programs).

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace qelt::bench
{

// The main thread's processor time so far.
inline double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The longest time between two ticks of a 1 ms timer, less the tick; and the
// most processor time the main thread spent between two ticks, which a loaded
// machine does not stretch as it stretches the wall-clock gap.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longestMs = 0;
        m_busiestMs = 0;
        m_last = std::chrono::steady_clock::now();
        m_lastCpuMs = threadCpuMs();
        m_timer.start();
    }
    void stop()
    {
        // The gap up to now counts too: a stall at the very end is a stall.
        tick();
        m_timer.stop();
    }
    double longestMs() const
    {
        return m_longestMs;
    }
    double busiestMs() const
    {
        return m_busiestMs;
    }

private:
    void tick()
    {
        const auto now = std::chrono::steady_clock::now();
        const double cpuMs = threadCpuMs();
        m_longestMs = std::max(m_longestMs, std::chrono::duration<double, std::milli>(now - m_last).count() - 1.0);
        m_busiestMs = std::max(m_busiestMs, cpuMs - m_lastCpuMs);
        m_last = now;
        m_lastCpuMs = cpuMs;
    }

    QTimer m_timer;
    std::chrono::steady_clock::time_point m_last;
    double m_lastCpuMs = 0;
    double m_longestMs = 0;
    double m_busiestMs = 0;
};

} // namespace qelt::bench
