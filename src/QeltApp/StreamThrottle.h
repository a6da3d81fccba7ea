#pragma once

// Lets a streamed answer redraw the panel at most once per interval. An update
// that comes too soon is dropped, not kept for later: the next one carries the
// whole text so far, and the final answer is shown by the run's completion.

#include "QeltCore/time/Clock.h"

#include <chrono>

namespace qelt
{

class StreamThrottle
{
public:
    explicit StreamThrottle(Duration interval = std::chrono::milliseconds(100))
        : m_interval(interval)
    {
    }

    // True when an update at `now` is to be shown; it then becomes the last one.
    bool admit(TimePoint now)
    {
        if (m_hasShown && now - m_last < m_interval) {
            return false;
        }
        m_hasShown = true;
        m_last = now;
        return true;
    }

private:
    Duration m_interval;
    bool m_hasShown = false;
    TimePoint m_last {};
};

} // namespace qelt
