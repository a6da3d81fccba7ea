#pragma once

// Spring and timing constants of the floating overlay.

namespace qelt
{

struct MotionTuning {
    // The glide to a new anchor comes to rest (within half a point, slower than
    // one point a second) in under half a second, without visible overshoot, at
    // any frame rate from 60 to 144 Hz. The decay per second is ln(damping + 1),
    // about 62 here, a little under critical damping for this stiffness (80).
    // A softer spring (26, damping 6) swung 240 points past a 450-point move and
    // kept the frames coming for 7 s; at stiffness 26 no damping at all brings
    // such a move to rest in less than 1.5 s.
    double stiffness = 1600; // acceleration per unit of distance, per second squared
    double damping = 1e27; // velocity × (1 / (damping + 1)) ^ seconds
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
