#pragma once

// Frames for animation: while running, a callback on the main thread at the
// screen's refresh (between the minimum and maximum rate asked for), each with
// its timestamp in seconds. Stopped, it costs nothing.

#include <functional>

namespace qelt::os
{

class FrameTicker
{
public:
    virtual ~FrameTicker() = default;

    virtual void setRunning(bool running, int minHz = 30, int maxHz = 120) = 0;
    virtual bool isRunning() const = 0;

    std::function<void(double timestampSeconds)> onFrame;
};

} // namespace qelt::os
