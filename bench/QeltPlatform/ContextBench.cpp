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
#include "QeltPlatform/os/x11/X11Platform.h"

#include "common/WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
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

QByteArray tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning) {
        loop.exec();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
    return process.readAllStandardOutput();
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    return test::waitUntil(condition, timeoutMs, 20);
}

// An application under test with a fresh home, kept for the benchmark's run.
class App
{
public:
    App(const QString& program, QStringList arguments, const std::function<bool()>& ready, int timeoutMs = 30000)
    {
        const QString home = m_home.path();
        auto env = QProcessEnvironment::systemEnvironment();
        for (const char* dir : { "config", "data", "cache" }) {
            QDir(home).mkpath(QString::fromLatin1(dir));
        }
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (QString& argument : arguments) {
            argument.replace(QStringLiteral("$HOME"), home);
        }
        m_process.setProcessEnvironment(env);
        m_process.start(program, arguments);
        m_ready = m_process.waitForStarted(5000)
            && waitFor(
                [&] {
                    const auto front = os::current().workspace().frontmostApplication();
                    return front && front->pid == m_process.processId() && ready();
                },
                timeoutMs);
    }
    ~App()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    bool ready() const
    {
        return m_ready;
    }
    qint32 pid() const
    {
        return qint32(m_process.processId());
    }
    QString home() const
    {
        return m_home.path();
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    bool m_ready = false;
};

bool desktopAvailable(benchmark::State& state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X display (run under scripts/with-desktop)");
        return false;
    }
    static bool installed = false;
    if (!installed) {
        os::install(os::makeX11Platform());
        installed = true;
    }
    return true;
}

QString writeNote(const QString& folder)
{
    const QString path = folder + QStringLiteral("/note.txt");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs.\n");
    return path;
}

bool editorFocused()
{
    return AX::role(AX::focusedElement()) == AXRole::textArea;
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
    tool(QStringLiteral("xdotool"), { "key", "ctrl+Home", i % 2 ? "shift+ctrl+Right" : "shift+End" });
    QThread::msleep(30);
    return began;
}

void BM_ContextMousepad(benchmark::State& state)
{
    if (!desktopAvailable(state)) {
        return;
    }
    QTemporaryDir folder;
    App app(
        QStringLiteral("mousepad"), { QStringLiteral("--disable-server"), writeNote(folder.path()) }, editorFocused);
    if (!app.ready()) {
        state.SkipWithError("mousepad did not come up");
        return;
    }
    measure(state, QStringLiteral("org.xfce.mousepad"), app.pid(), keyGesture, true);
}
BENCHMARK(BM_ContextMousepad)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ContextFeatherpad(benchmark::State& state)
{
    if (!desktopAvailable(state)) {
        return;
    }
    QTemporaryDir folder;
    App app(QStringLiteral("featherpad"), { QStringLiteral("--standalone"), writeNote(folder.path()) }, editorFocused);
    if (!app.ready()) {
        state.SkipWithError("featherpad did not come up");
        return;
    }
    measure(state, QStringLiteral("featherpad"), app.pid(), keyGesture, true);
}
BENCHMARK(BM_ContextFeatherpad)->Iterations(1)->Unit(benchmark::kMillisecond);

// A double click on a word in xterm; the text comes through PRIMARY (xterm
// exposes no accessibility, so there are no bounds: the flow estimates them).
void BM_ContextXtermPrimary(benchmark::State& state)
{
    if (!desktopAvailable(state)) {
        return;
    }
    App app(QStringLiteral("xterm"),
        { "-geometry", "80x10+40+40", "-e", "sh", "-c", "printf 'alpha bravo charlie delta\\n'; exec cat" },
        [] { return true; });
    if (!app.ready()) {
        state.SkipWithError("xterm did not come up");
        return;
    }
    QThread::msleep(300);
    const QString window = QString::fromUtf8(tool(QStringLiteral("xdotool"), { "getactivewindow" })).trimmed();
    measure(
        state, QStringLiteral("debian-xterm"), app.pid(),
        [&](int i) {
            // Apart by more than xterm's multi-click time: each gesture starts afresh.
            QThread::msleep(400);
            const TimePoint began = os::current().clock().now();
            const int column = i % 2 ? 8 : 20; // bravo, delta
            tool(QStringLiteral("xdotool"),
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
    App app(
        QStringLiteral("firefox-esr"),
        { QStringLiteral("--no-remote"), QStringLiteral("--profile"), folder.path(),
            QUrl::fromLocalFile(page).toString() },
        [] { return true; }, 90000);
    if (!app.ready()) {
        state.SkipWithError("firefox-esr did not come up");
        return;
    }
    QThread::msleep(3000);
    measure(
        state, QStringLiteral("firefox-esr"), app.pid(),
        [](int) {
            const TimePoint began = os::current().clock().now();
            tool(QStringLiteral("xdotool"), { "key", "ctrl+a" });
            QThread::msleep(30);
            return began;
        },
        false);
}
BENCHMARK(BM_ContextFirefox)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
