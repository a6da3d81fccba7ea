#pragma once

// A short animation on the platform's clock and scheduler: a step function is
// called with the eased progress (0 to 1) about sixty times a second, the last
// time with exactly 1. Tests drive it on virtual time. Main thread only.

#include "QeltCore/time/Clock.h"

#include <chrono>
#include <functional>
#include <memory>

namespace qelt
{

class OverlayAnimation
{
public:
    enum class Curve { linear, easeOut, easeInOut };

    OverlayAnimation() = default;
    ~OverlayAnimation();
    OverlayAnimation(const OverlayAnimation&) = delete;
    OverlayAnimation& operator=(const OverlayAnimation&) = delete;

    // Replaces a running animation (which gets no further steps).
    void start(Duration duration, Curve curve, std::function<void(double progress)> step);
    void stop();
    bool isRunning() const;

    static double ease(Curve curve, double t);

private:
    struct State;
    static void runFrame(const std::weak_ptr<State>& state);
    std::shared_ptr<State> m_state;
};

} // namespace qelt
