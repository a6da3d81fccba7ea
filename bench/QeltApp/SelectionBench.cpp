// How soon the capsule is on the screen once a selection gesture ends. The
// real qelt program watches a real mousepad; each sample is timed from the
// XTest button release that ends the gesture (sent from an X connection of
// this process) to the map notification of qelt's capsule window, read off
// that same connection. A drag is reported at once; a double click waits for
// the gesture monitor's 60 ms debounce (a third click may still come), which
// is taken off its figure. Between samples a click on another line clears the
// selection and closes the capsule. The share of reading the selection is
// qelt's own figure in "last-selection.txt" of the same sample (read_*).
// Run under scripts/with-desktop:
//
//   scripts/with-desktop build/bench/qelt_bench_selection

#include "Percentile.h"
#include "QeltApp/Coordinator.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/KeychainStore.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltPlatform/support/RealApp.h"
#include "common/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace qelt;
using SteadyClock = std::chrono::steady_clock;

namespace
{

const QString line = QStringLiteral("Please send the report by Friday.");
constexpr int kSamples = 100;
// The gesture monitor waits this long after a double click for a third click.
constexpr double kClickDebounceMs = 60;
// Rows the gestures take turns on, and the row a click closes the capsule from.
constexpr int kGestureRows = 10;
constexpr int kDismissRow = 14;

using bench::percentile;

QString tool(const QString& program, const QStringList& arguments)
{
    return QString::fromUtf8(test::runTool(program, arguments, 10000));
}

// The client area of mousepad's window, in screen pixels.
std::optional<QRect> editorArea()
{
    const QString id
        = tool(QStringLiteral("xdotool"), { "search", "--onlyvisible", "--class", "mousepad" }).section('\n', 0, 0);
    if (id.trimmed().isEmpty()) {
        return std::nullopt;
    }
    const QString info = tool(QStringLiteral("xwininfo"), { "-id", id.trimmed() });
    auto field = [&info](const char* name) {
        const QRegularExpression pattern(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)"));
        return pattern.match(info).captured(1).toInt();
    };
    const QRect area(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
    return area.width() > 0 ? std::optional(area) : std::nullopt;
}

// The real program with a temporary home whose one service is the loopback
// server of this process, and mousepad with a page of the same line.
class Desktop
{
public:
    Desktop()
    {
        server.route("POST", "/v1/chat/completions",
            test::ScriptedReply::events("data: {\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\n\ndata: [DONE]\n\n"));
        ServiceSettings settings;
        settings.instances
            = { ServiceInstance(QUuid::createUuid(), QStringLiteral("Loopback"), QStringLiteral("custom"), true,
                ProviderKind::openAICompatible, server.url(QStringLiteral("/v1")), QStringLiteral("m1")) };
        settings.routing.defaultID = settings.instances[0].id;
        m_account = settings.instances[0].secretAccount();
        UserDefaults defaults(m_home.filePath(QStringLiteral(".config/Qelt/defaults.json")));
        KeychainStore keychain(Coordinator::applicationIdentifier);
        if (!ServiceStore(defaults, keychain).save(settings) || !keychain.set(QStringLiteral("sk-bench"), m_account)) {
            m_failure = "the service could not be stored";
            return;
        }

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", m_home.path());
        environment.insert("XDG_DATA_HOME", m_home.filePath(".local/share"));
        environment.insert("XDG_CONFIG_HOME", m_home.filePath(".config"));
        environment.insert("XDG_RUNTIME_DIR", m_runtime.path());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("LANG", "zh_CN.UTF-8");
        m_qelt.setProcessEnvironment(environment);
        m_qelt.start(QStringLiteral(QELT_BINARY_DIR "/src/QeltApp/qelt"), {});

        const QString notePath = m_home.filePath(QStringLiteral("note.txt"));
        QFile note(notePath);
        if (!note.open(QIODevice::WriteOnly)) {
            m_failure = "the note could not be written";
            return;
        }
        for (int i = 0; i < 20; ++i) {
            note.write((line + QLatin1Char('\n')).toUtf8());
        }
        note.close();
        m_editor = std::make_unique<test::x11::RealApp>(
            QStringLiteral("mousepad"), QStringList { QStringLiteral("--disable-server"), notePath });

        const bool qeltUp = test::waitUntil(
            [&] {
                return log().contains(QStringLiteral("热键注册")) && log().contains(QStringLiteral("辅助功能授权"));
            },
            30000, 20);
        if (!qeltUp) {
            std::fprintf(stderr, "%s\n", qPrintable(log()));
            m_failure = "qelt did not come up";
            return;
        }
        if (!test::waitUntil([&] { return (m_text = editorArea()).has_value(); }, 30000, 50)) {
            m_failure = "mousepad did not come up";
            return;
        }
        // The text view takes the keyboard a moment after the window appears.
        test::serveEventsFor(800);
    }

    ~Desktop()
    {
        m_qelt.kill();
        m_qelt.waitForFinished(5000);
        m_editor.reset();
        if (!m_account.isEmpty()) {
            (void)KeychainStore(Coordinator::applicationIdentifier).remove(m_account);
        }
    }

    const char* failure() const
    {
        return m_failure;
    }

    // A point on text row `row` (0 first), `dx` pixels into it: below the menu
    // bar, the tool bar and the tabs, about 20 pixels a row.
    QPoint onLine(int row, int dx) const
    {
        return QPoint(m_text->x() + dx, m_text->y() + m_text->height() / 3 + row * 20);
    }

    QString log()
    {
        m_log += QString::fromUtf8(m_qelt.readAllStandardError());
        return m_log;
    }

    QString selectionRecordPath() const
    {
        return m_home.filePath(QStringLiteral(".local/share/Qelt/last-selection.txt"));
    }

    test::LoopbackServer server;

private:
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
    QString m_account;
    QProcess m_qelt;
    std::unique_ptr<test::x11::RealApp> m_editor;
    std::optional<QRect> m_text;
    QString m_log;
    const char* m_failure = nullptr;
};

Desktop* desktop = nullptr;

// The X connection the gestures come from and the capsule is watched on: it
// hears every window of the screen being mapped or unmapped.
class Observer
{
public:
    Observer()
        : m_display(XOpenDisplay(nullptr))
    {
        if (m_display) {
            XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
            XSync(m_display, False);
        }
    }
    ~Observer()
    {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    explicit operator bool() const
    {
        return m_display != nullptr;
    }

    void moveTo(const QPoint& point)
    {
        XTestFakeMotionEvent(m_display, -1, point.x(), point.y(), CurrentTime);
        XFlush(m_display);
    }
    void button(bool pressed)
    {
        XTestFakeButtonEvent(m_display, 1, pressed ? True : False, CurrentTime);
        XFlush(m_display);
    }
    // Forgets the notifications that came before the gesture.
    void drain()
    {
        XSync(m_display, False);
        XEvent event;
        while (XPending(m_display)) {
            XNextEvent(m_display, &event);
        }
    }

    // When the capsule's window was next seen mapped; nothing after the time-out.
    // Waits on the connection's socket, so that the notification is read as
    // soon as it arrives without spinning.
    std::optional<SteadyClock::time_point> waitForCapsuleMapped(int timeoutMs = 5000)
    {
        return waitFor(MapNotify, timeoutMs);
    }
    bool waitForCapsuleUnmapped(int timeoutMs = 5000)
    {
        return m_capsule && waitFor(UnmapNotify, timeoutMs).has_value();
    }

private:
    std::optional<SteadyClock::time_point> waitFor(int type, int timeoutMs)
    {
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                const auto at = SteadyClock::now();
                if (type == MapNotify && event.type == MapNotify && isCapsule(event.xmap.window)) {
                    m_capsule = event.xmap.window;
                    return at;
                }
                if (type == UnmapNotify && event.type == UnmapNotify && event.xunmap.window == m_capsule) {
                    return at;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd socket { ConnectionNumber(m_display), POLLIN, 0 };
            poll(&socket, 1, int(std::min<long>(left.count(), 50)));
        }
    }

    // qelt's overlay panel: titled "Qelt", with the capsule's height and its
    // margins (the hover hint is a smaller window).
    bool isCapsule(Window window)
    {
        XTextProperty name {};
        if (!XGetWMName(m_display, window, &name) || !name.value) {
            return false;
        }
        const bool titled = QByteArray(reinterpret_cast<const char*>(name.value), int(name.nitems)) == "Qelt";
        XFree(name.value);
        XWindowAttributes attributes {};
        if (!titled || !XGetWindowAttributes(m_display, window, &attributes)) {
            return false;
        }
        const int expected = int(OverlayGeometry::capsuleHeight()) + 56;
        return attributes.width > 56 && std::abs(attributes.height - expected) <= 2;
    }

    Display* m_display;
    Window m_capsule = 0;
};

enum class Gesture { drag, doubleClick };

// The read path and the milliseconds of qelt's own record of the selection.
std::optional<std::pair<QString, double>> readShare(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    static const QRegularExpression pattern(QStringLiteral("读取路径 : (\\S+)\\s+耗时 (\\d+) ms"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(file.readAll()));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return std::pair(match.captured(1), match.captured(2).toDouble());
}

void runGestureBench(benchmark::State& state, Gesture gesture)
{
    if (!desktop) {
        state.SkipWithError("needs an X display (run under scripts/with-desktop)");
        return;
    }
    if (desktop->failure()) {
        state.SkipWithError(desktop->failure());
        return;
    }
    Observer observer;
    if (!observer) {
        state.SkipWithError("no second X connection");
        return;
    }

    std::vector<double> latencies;
    std::vector<double> reads;
    QStringList paths;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            const int row = i % kGestureRows;
            QFile::remove(desktop->selectionRecordPath());
            SteadyClock::time_point releasedAt;
            if (gesture == Gesture::drag) {
                // The monitor asks where the pointer is when it handles the
                // press and the release: each step gets its time.
                observer.moveTo(desktop->onLine(row, 4));
                test::serveEventsFor(120);
                observer.button(true);
                test::serveEventsFor(80);
                observer.moveTo(desktop->onLine(row, 200));
                test::serveEventsFor(40);
                observer.moveTo(desktop->onLine(row, 420));
                test::serveEventsFor(80);
                observer.drain();
                releasedAt = SteadyClock::now();
                observer.button(false);
            } else {
                observer.moveTo(desktop->onLine(row, 30 + 8 * (i % 3)));
                test::serveEventsFor(120);
                observer.button(true);
                observer.button(false);
                test::serveEventsFor(40);
                observer.button(true);
                test::serveEventsFor(10);
                observer.drain();
                releasedAt = SteadyClock::now();
                observer.button(false);
            }
            const auto mappedAt = observer.waitForCapsuleMapped();
            if (!mappedAt) {
                std::fprintf(stderr, "%s\n", qPrintable(desktop->log()));
                state.SkipWithError("the capsule did not come up");
                break;
            }
            double latency = std::chrono::duration<double, std::milli>(*mappedAt - releasedAt).count();
            if (gesture == Gesture::doubleClick) {
                latency -= kClickDebounceMs;
            }
            latencies.push_back(latency);
            std::optional<std::pair<QString, double>> share;
            test::waitUntil([&] { return (share = readShare(desktop->selectionRecordPath())).has_value(); }, 3000, 5);
            if (share) {
                reads.push_back(share->second);
                if (!paths.contains(share->first)) {
                    paths.append(share->first);
                }
            }

            // A click on another line: the selection goes, and so does the
            // capsule. The pause keeps the next press out of its click series.
            observer.moveTo(desktop->onLine(kDismissRow, 200));
            test::serveEventsFor(80);
            observer.button(true);
            observer.button(false);
            if (!observer.waitForCapsuleUnmapped()) {
                state.SkipWithError("the capsule did not go");
                break;
            }
            test::serveEventsFor(450);
        }
    }
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = percentile(latencies, 1);
    state.counters["read_median_ms"] = percentile(reads, 0.5);
    state.counters["read_p99_ms"] = percentile(reads, 0.99);
    state.counters["samples"] = double(latencies.size());
    state.SetLabel(("read by " + paths.join(QLatin1Char('/'))).toStdString());
}

// A drag over a line, reported as soon as the button is released.
void BM_DragReleaseToCapsuleMapped(benchmark::State& state)
{
    runGestureBench(state, Gesture::drag);
}
BENCHMARK(BM_DragReleaseToCapsuleMapped)->Iterations(1)->Unit(benchmark::kMillisecond);

// A double click on a word, less the debounce that waits for a third click.
void BM_DoubleClickReleaseToCapsuleMapped(benchmark::State& state)
{
    runGestureBench(state, Gesture::doubleClick);
}
BENCHMARK(BM_DoubleClickReleaseToCapsuleMapped)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::unique_ptr<Desktop> shared;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        shared = std::make_unique<Desktop>();
        desktop = shared.get();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    desktop = nullptr;
    shared.reset();
    return 0;
}
