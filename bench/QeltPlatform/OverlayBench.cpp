// The floating overlay on the X11 desktop: how soon a presented capsule is on
// the screen as another X client sees it (the map notification of the
// overlay's window), and what the display link costs while nothing moves.
// Run under scripts/with-desktop.

#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/overlay/OverlayController.h"
#include "QeltPlatform/overlay/OverlayPanel.h"
#include "QeltPlatform/overlay/TimerFrameTicker.h"

#include "common/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

using namespace qelt;

namespace
{

using Clock = std::chrono::steady_clock;

bool onX11(benchmark::State& state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X display (run under scripts/with-desktop)");
        return false;
    }
    return true;
}

QList<OverlayAction> capsuleButtons()
{
    return { OverlayAction::translate(), OverlayAction::rewrite(), OverlayAction::more() };
}

// Serves the event loop as the product's main thread would until the other
// connection has the notification of this type for the window. Looks again
// at once: the wait is what is measured.
bool waitForNotify(Display* other, Window window, int type, int timeoutMs = 2000)
{
    return test::waitUntil(
        [&] {
            XEvent event;
            while (XPending(other)) {
                XNextEvent(other, &event);
                if (event.type == type && event.xany.window == window) {
                    return true;
                }
            }
            return false;
        },
        timeoutMs, 0);
}

void report(benchmark::State& state, std::vector<double> latenciesMs)
{
    if (latenciesMs.empty()) {
        return;
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    const auto at
        = [&](double q) { return latenciesMs[std::min(latenciesMs.size() - 1, size_t(q * latenciesMs.size()))]; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = latenciesMs.back();
    state.counters["samples"] = double(latenciesMs.size());
}

// Each capsule presented from hidden; `rested`: after the overlay gave back
// its surface and the caches it drew with, as it does after a while off the
// screen, so that it builds them again.
void presentUntilMapped(benchmark::State& state, bool rested)
{
    if (!onX11(state)) {
        return;
    }
    Display* other = XOpenDisplay(nullptr);
    if (!other) {
        state.SkipWithError("no second X connection");
        return;
    }
    OverlayController overlay;
    const Window window = overlay.panel().winId();
    XSelectInput(other, window, StructureNotifyMask);
    XSync(other, False);

    constexpr int kSamples = 100;
    std::vector<double> latenciesMs;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            const Point2 anchor { 300.0 + (i % 10) * 40, 300.0 + (i % 7) * 30 };
            if (rested) {
                overlay.rest();
            }
            const auto start = Clock::now();
            overlay.present(OverlayShape::capsule, anchor, capsuleButtons());
            if (!waitForNotify(other, window, MapNotify)) {
                state.SkipWithError("the overlay was never mapped");
                break;
            }
            latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            overlay.dismiss();
            if (!waitForNotify(other, window, UnmapNotify)) {
                state.SkipWithError("the overlay was never unmapped");
                break;
            }
        }
    }
    XCloseDisplay(other);
    report(state, std::move(latenciesMs));
}

void BM_PresentUntilMappedForAnotherClient(benchmark::State& state)
{
    presentUntilMapped(state, false);
}
BENCHMARK(BM_PresentUntilMappedForAnotherClient)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PresentAfterRestUntilMappedForAnotherClient(benchmark::State& state)
{
    presentUntilMapped(state, true);
}
BENCHMARK(BM_PresentAfterRestUntilMappedForAnotherClient)->Iterations(1)->Unit(benchmark::kMillisecond);

// The screen-rate timer of the product, with its frames counted.
class CountingTicker final : public os::FrameTicker
{
public:
    explicit CountingTicker(QWidget* view, int& frames)
        : m_inner(view)
        , m_frames(frames)
    {
        m_inner.onFrame = [this](double timestamp) {
            ++m_frames;
            if (onFrame) {
                onFrame(timestamp);
            }
        };
    }
    void setRunning(bool running, int minHz, int maxHz) override
    {
        m_inner.setRunning(running, minHz, maxHz);
    }
    bool isRunning() const override
    {
        return m_inner.isRunning();
    }

private:
    TimerFrameTicker m_inner;
    int& m_frames;
};

double processCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// The main thread idle in its event loop, as in the product: blocked until
// something happens, so that the CPU time measured is the overlay's alone.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Frames while the panel glides 450 points to a new anchor (until the spring
// has settled), and frames and CPU time while it then sits still on the
// screen for 2 s: the goal is no wake-up at all when idle.
void BM_DisplayLinkWhileGlidingAndIdle(benchmark::State& state)
{
    if (!onX11(state)) {
        return;
    }
    int frames = 0;
    QWidget view;
    OverlayController overlay(MotionTuning::defaultTuning(), std::make_unique<CountingTicker>(&view, frames));
    for (auto _ : state) {
        overlay.present(OverlayShape::capsule, Point2 { 300, 300 }, capsuleButtons());
        runFor(300);
        frames = 0;
        QElapsedTimer glide;
        glide.start();
        overlay.present(OverlayShape::capsule, Point2 { 700, 500 }, capsuleButtons());
        test::waitUntil([&] { return overlay.refreshTier() == RefreshTier::paused; }, 15000);
        state.counters["glide_ms"] = double(glide.elapsed());
        state.counters["glide_frames"] = frames;

        frames = 0;
        const double cpuBefore = processCpuMs();
        runFor(2000);
        state.counters["idle_frames_2s"] = frames;
        state.counters["idle_cpu_ms_2s"] = processCpuMs() - cpuBefore;
        overlay.dismiss();
    }
}
BENCHMARK(BM_DisplayLinkWhileGlidingAndIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
