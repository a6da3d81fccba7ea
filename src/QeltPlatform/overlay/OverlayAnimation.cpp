#include "QeltPlatform/overlay/OverlayAnimation.h"

#include "QeltPlatform/os/Platform.h"

#include <algorithm>

namespace qelt
{

namespace
{

constexpr std::chrono::milliseconds frame { 16 };

} // namespace

struct OverlayAnimation::State {
    TimePoint start;
    Duration duration;
    Curve curve;
    std::function<void(double)> step;
    Timer timer;
    bool running = true;
};

// One frame: a step at the current progress, then the next frame unless done.
void OverlayAnimation::runFrame(const std::weak_ptr<State>& weak)
{
    const auto s = weak.lock();
    if (!s || !s->running) {
        return;
    }
    const auto elapsed = os::current().clock().now() - s->start;
    const double t = s->duration.count() > 0
        ? std::min(1.0, static_cast<double>(elapsed.count()) / static_cast<double>(s->duration.count()))
        : 1.0;
    s->step(ease(s->curve, t));
    if (t >= 1.0) {
        s->running = false;
        return;
    }
    s->timer = os::current().scheduler().after(frame, [weak] { runFrame(weak); });
}

OverlayAnimation::~OverlayAnimation()
{
    stop();
}

double OverlayAnimation::ease(Curve curve, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
    case Curve::linear:
        return t;
    case Curve::easeOut:
        return 1 - (1 - t) * (1 - t);
    case Curve::easeInOut:
        return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}

void OverlayAnimation::start(Duration duration, Curve curve, std::function<void(double)> step)
{
    stop();
    auto state = std::make_shared<State>();
    state->start = os::current().clock().now();
    state->duration = duration;
    state->curve = curve;
    state->step = std::move(step);
    m_state = state;
    state->timer
        = os::current().scheduler().after(Duration::zero(), [weak = std::weak_ptr<State>(state)] { runFrame(weak); });
}

void OverlayAnimation::stop()
{
    if (m_state) {
        m_state->running = false;
        m_state->timer.cancel();
        m_state.reset();
    }
}

bool OverlayAnimation::isRunning() const
{
    return m_state && m_state->running;
}

} // namespace qelt
