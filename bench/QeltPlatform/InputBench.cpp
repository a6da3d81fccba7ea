// How soon a selection gesture reaches the system: from a left-button release
// that another X client sends through XTest to the gesture monitor's
// callback, with the main thread idle in its event loop as in the product.
// Run under scripts/with-desktop.

#include "QeltPlatform/input/SelectionGestureMonitor.h"
#include "QeltPlatform/os/Platform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace qelt;

namespace
{

void BM_GestureLatencyFromButtonRelease(benchmark::State& state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X display (run under scripts/with-desktop)");
        return;
    }
    Display* other = XOpenDisplay(nullptr);
    if (!other) {
        state.SkipWithError("no second X connection");
        return;
    }
    using Clock = std::chrono::steady_clock;
    SelectionGestureMonitor monitor;
    std::optional<Clock::time_point> reportedAt;
    QEventLoop* waiting = nullptr;
    monitor.onSelectionGesture = [&](const SelectionGestureMonitor::Gesture&) {
        reportedAt = Clock::now();
        if (waiting) {
            waiting->quit();
        }
    };
    monitor.start();
    // The press must have reached the monitor before the release is timed.
    bool pressed = false;
    const auto pressWatch
        = os::current().input().addGlobalMonitor(os::EventMasks::leftMouseDown, [&](const os::InputEvent&) {
              pressed = true;
              if (waiting) {
                  waiting->quit();
              }
          });
    auto waitFor = [&](const bool& flag) {
        QEventLoop loop;
        waiting = &loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        if (!flag) {
            loop.exec();
        }
        waiting = nullptr;
        return flag;
    };

    constexpr int kSamples = 200;
    std::vector<double> latenciesMs;
    bool failed = false;
    for (auto _ : state) {
        for (int i = 0; i < kSamples && !failed; ++i) {
            const int x = 200 + (i % 10) * 40;
            XTestFakeMotionEvent(other, -1, x, 300, CurrentTime);
            pressed = false;
            XTestFakeButtonEvent(other, 1, True, CurrentTime);
            XSync(other, False);
            // The monitor reads the pointer when it handles the press: move
            // only once it has.
            const bool seen = waitFor(pressed);
            XTestFakeMotionEvent(other, -1, x + 30, 340, CurrentTime);
            XSync(other, False);
            reportedAt.reset();
            bool reported = false;
            const auto start = Clock::now();
            XTestFakeButtonEvent(other, 1, False, CurrentTime);
            XFlush(other);
            if (seen) {
                QEventLoop loop;
                waiting = &loop;
                QTimer::singleShot(2000, &loop, &QEventLoop::quit);
                if (!reportedAt) {
                    loop.exec();
                }
                waiting = nullptr;
                reported = reportedAt.has_value();
            }
            if (!seen || !reported) {
                state.SkipWithError("a gesture never arrived");
                failed = true;
                break;
            }
            latenciesMs.push_back(std::chrono::duration<double, std::milli>(*reportedAt - start).count());
        }
    }
    if (pressWatch) {
        os::current().input().removeMonitor(*pressWatch);
    }
    monitor.stop();
    XCloseDisplay(other);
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
BENCHMARK(BM_GestureLatencyFromButtonRelease)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
