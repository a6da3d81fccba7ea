// From the end of a selection gesture to what the selection flow needs first:
// the selected text (through the selection reader), its bounds and the front
// application, against real applications. One sample per gesture; each
// benchmark reports the median and the 99th percentile of 100 samples.
// Run under scripts/with-desktop.

#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/desktop/SelectionBounds.h"
#include "QeltPlatform/desktop/SelectionReader.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/os/Platform.h"

#include "BenchDesktop.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace qelt;

namespace
{

constexpr int kSamples = 100;

using bench::desktopAvailable;
using bench::startApp;
using test::runTool;

QString writeNote(const QString& folder)
{
    const QString path = folder + QStringLiteral("/note.txt");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs.\n");
    return path;
}

struct Sample {
    bool read = false;
    double ms = 0;
};

// Makes a gesture (not timed), then times the reader, the bounds and the front
// application. `gesture` returns when the gesture began.
void measure(benchmark::State& state, const QString& bundleId, qint32 pid, const std::function<TimePoint(int)>& gesture,
    bool expectBounds)
{
    std::vector<double> samples;
    samples.reserve(kSamples);
    int failures = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            const TimePoint began = gesture(i);
            QElapsedTimer timer;
            timer.start();
            auto task
                = SelectionReader().read(AppProfile::defaultProfile(bundleId), pid, std::nullopt, CancelToken(), began);
            const auto outcome = QCoro::waitFor(task);
            const auto bounds = SelectionBounds::axSelectionRect(true);
            const auto front = os::current().workspace().frontmostApplication();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            benchmark::DoNotOptimize(front);
            if (outcome.isEmpty() || (expectBounds && !bounds) || !front || front->pid != pid) {
                ++failures;
                continue;
            }
            samples.push_back(ms);
        }
    }
    if (samples.empty()) {
        state.SkipWithError("nothing was read");
        return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double quantile) {
        return samples[std::min(samples.size() - 1, size_t(quantile * double(samples.size() - 1) + 0.5))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["samples"] = double(samples.size());
    state.counters["failures"] = failures;
}

TimePoint keyGesture(int i)
{
    const TimePoint began = os::current().clock().now();
    runTool(QStringLiteral("xdotool"), { "key", "ctrl+Home", i % 2 ? "shift+ctrl+Right" : "shift+End" });
    QThread::msleep(30);
    return began;
}

// An editor over a note, selections made with keys.
void measureEditor(benchmark::State& state, const QString& program, const QString& option, const QString& bundleId)
{
    if (!desktopAvailable(state)) {
        return;
    }
    QTemporaryDir folder;
    const auto app = startApp(program, { option, writeNote(folder.path()) }, bench::textViewFocused);
    if (!app) {
        const std::string why = program.toStdString() + " did not come up";
        state.SkipWithError(why.c_str());
        return;
    }
    measure(state, bundleId, qint32(app->pid()), keyGesture, true);
}

void BM_ContextMousepad(benchmark::State& state)
{
    measureEditor(
        state, QStringLiteral("mousepad"), QStringLiteral("--disable-server"), QStringLiteral("org.xfce.mousepad"));
}
BENCHMARK(BM_ContextMousepad)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ContextFeatherpad(benchmark::State& state)
{
    measureEditor(state, QStringLiteral("featherpad"), QStringLiteral("--standalone"), QStringLiteral("featherpad"));
}
BENCHMARK(BM_ContextFeatherpad)->Iterations(1)->Unit(benchmark::kMillisecond);

// A double click on a word in xterm; the text comes through PRIMARY (xterm
// exposes no accessibility, so there are no bounds: the flow estimates them).
void BM_ContextXtermPrimary(benchmark::State& state)
{
    if (!desktopAvailable(state)) {
        return;
    }
    const auto app = startApp(QStringLiteral("xterm"),
        { "-geometry", "80x10+40+40", "-e", "sh", "-c", "printf 'alpha bravo charlie delta\\n'; exec cat" },
        [] { return true; });
    if (!app) {
        state.SkipWithError("xterm did not come up");
        return;
    }
    QThread::msleep(300);
    const QString window = QString::fromUtf8(runTool(QStringLiteral("xdotool"), { "getactivewindow" })).trimmed();
    measure(
        state, QStringLiteral("debian-xterm"), qint32(app->pid()),
        [&](int i) {
            // Apart by more than xterm's multi-click time: each gesture starts afresh.
            QThread::msleep(400);
            const TimePoint began = os::current().clock().now();
            const int column = i % 2 ? 8 : 20; // bravo, delta
            runTool(QStringLiteral("xdotool"),
                { "mousemove", "--window", window, QString::number(2 + 6 * column + 3), "8", "click", "--repeat", "2",
                    "--delay", "40", "1" });
            QThread::msleep(30);
            return began;
        },
        false);
}
BENCHMARK(BM_ContextXtermPrimary)->Iterations(1)->Unit(benchmark::kMillisecond);

// A selection in a page: select-all on the document each time.
void BM_ContextFirefox(benchmark::State& state)
{
    if (!desktopAvailable(state)) {
        return;
    }
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("page.html"));
    {
        QFile file(page);
        file.open(QIODevice::WriteOnly);
        file.write("<html><head><title>Bench page</title></head><body><p>The quick brown fox jumps over the lazy "
                   "dog.</p></body></html>");
        QFile prefs(folder.filePath(QStringLiteral("user.js")));
        prefs.open(QIODevice::WriteOnly);
        prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                    "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                    "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                    "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n");
    }
    const auto app = startApp(
        QStringLiteral("firefox-esr"),
        { QStringLiteral("--no-remote"), QStringLiteral("--profile"), folder.path(),
            QUrl::fromLocalFile(page).toString() },
        [] { return true; }, 90000);
    if (!app) {
        state.SkipWithError("firefox-esr did not come up");
        return;
    }
    QThread::msleep(3000);
    measure(
        state, QStringLiteral("firefox-esr"), qint32(app->pid()),
        [](int) {
            const TimePoint began = os::current().clock().now();
            runTool(QStringLiteral("xdotool"), { "key", "ctrl+a" });
            QThread::msleep(30);
            return began;
        },
        false);
}
BENCHMARK(BM_ContextFirefox)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
