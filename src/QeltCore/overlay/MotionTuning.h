#pragma once

// Spring and timing constants of the floating overlay.

namespace qelt
{

struct MotionTuning {
    double stiffness = 26; // acceleration per unit of distance, per second squared
    double damping = 6; // velocity × (1 / (damping + 1)) ^ seconds
    double maxSpeed = 2400; // position units per second
    double cooldown = 0.35; // seconds in the cooldown state before hiding
    double animationDuration = 0.22; // seconds of shape animations

    static constexpr MotionTuning defaultTuning()
    {
        return {};
    }

    bool operator==(const MotionTuning&) const = default;
};

} // namespace qelt
