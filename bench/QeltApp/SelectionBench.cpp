// How soon the capsule is on the screen once a selection gesture ends. The
// real qelt program watches a real mousepad; each sample is timed from the
// XTest button release that ends the gesture (sent from an X connection of
// this process) to the map notification of qelt's capsule window, read off
// that same connection. A drag is reported at once; a double click waits for
// the gesture monitor's 60 ms debounce (a third click may still come), which
// is taken off its figure. Between samples a click on another line clears the
// selection and closes the capsule. The share of reading the selection is
// qelt's own figure in "last-selection.txt" of the same sample (read_*).
//
// Then qelt ends and the same gestures in the same mousepad are answered by
// qelt_minimal_client, a plain Xlib client that hears the button as qelt does,
// reads PRIMARY and maps a small window: the yardstick. Its benchmarks carry
// qelt's figures of the same run and the ratios (qelt / minimal client), and
// a table of both closes the run. Run under scripts/with-desktop:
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
#include <array>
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

// Who answers the gestures.
enum class Client { qelt, minimal };
enum class Gesture { drag, doubleClick };

// The figures of one client and gesture, for the closing table.
struct Figures {
    double median = 0;
    double p99 = 0;
    size_t samples = 0;
};
std::array<std::array<std::optional<Figures>, 2>, 2> results;

std::optional<Figures>& figures(Client client, Gesture gesture)
{
    return results[size_t(client)][size_t(gesture)];
}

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
        stopQelt();
        stopProcess(m_minimal);
        m_editor.reset();
        if (!m_account.isEmpty()) {
            (void)KeychainStore(Coordinator::applicationIdentifier).remove(m_account);
        }
    }

    const char* failure() const
    {
        return m_failure;
    }

    // Hands the gestures over to the minimal client: qelt ends (so that it
    // neither answers them nor reads mousepad beside it) and the client
    // starts. Nothing when it could not start.
    const char* useMinimalClient()
    {
        if (m_minimal.state() == QProcess::Running) {
            return nullptr;
        }
        stopQelt();
        m_minimal.start(QStringLiteral(QELT_BINARY_DIR "/bench/qelt_minimal_client"), {});
        if (!m_minimal.waitForStarted(5000)) {
            return "qelt_minimal_client did not start";
        }
        // It selects its input and makes its window.
        test::serveEventsFor(300);
        return m_minimal.state() == QProcess::Running ? nullptr : "qelt_minimal_client ended at once";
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
    void stopQelt()
    {
        stopProcess(m_qelt);
    }
    static void stopProcess(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning) {
            return;
        }
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
    QString m_account;
    QProcess m_qelt;
    QProcess m_minimal;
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
    explicit Observer(Client client)
        : m_client(client)
        , m_display(XOpenDisplay(nullptr))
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
    // margins (the hover hint is a smaller window); or the minimal client's
    // one window.
    bool isCapsule(Window window)
    {
        XTextProperty name {};
        if (!XGetWMName(m_display, window, &name) || !name.value) {
            return false;
        }
        const QByteArray title(reinterpret_cast<const char*>(name.value), int(name.nitems));
        XFree(name.value);
        if (m_client == Client::minimal) {
            return title == "qelt-minimal-client";
        }
        const bool titled = title == "Qelt";
        XWindowAttributes attributes {};
        if (!titled || !XGetWindowAttributes(m_display, window, &attributes)) {
            return false;
        }
        const int expected = int(OverlayGeometry::capsuleHeight()) + 56;
        return attributes.width > 56 && std::abs(attributes.height - expected) <= 2;
    }

    Client m_client;
    Display* m_display;
    Window m_capsule = 0;
};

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

void runGestureBench(benchmark::State& state, Client client, Gesture gesture)
{
    if (!desktop) {
        state.SkipWithError("needs an X display (run under scripts/with-desktop)");
        return;
    }
    if (desktop->failure()) {
        state.SkipWithError(desktop->failure());
        return;
    }
    if (client == Client::minimal) {
        if (const char* failure = desktop->useMinimalClient()) {
            state.SkipWithError(failure);
            return;
        }
    }
    Observer observer(client);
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
                if (client == Client::qelt) {
                    std::fprintf(stderr, "%s\n", qPrintable(desktop->log()));
                }
                state.SkipWithError("the capsule did not come up");
                break;
            }
            double latency = std::chrono::duration<double, std::milli>(*mappedAt - releasedAt).count();
            // The minimal client answers a double click at once.
            if (gesture == Gesture::doubleClick && client == Client::qelt) {
                latency -= kClickDebounceMs;
            }
            latencies.push_back(latency);
            std::optional<std::pair<QString, double>> share;
            if (client == Client::qelt) {
                test::waitUntil(
                    [&] { return (share = readShare(desktop->selectionRecordPath())).has_value(); }, 3000, 5);
            }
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
    const Figures own { percentile(latencies, 0.5), percentile(latencies, 0.99), latencies.size() };
    state.counters["median_ms"] = own.median;
    state.counters["p99_ms"] = own.p99;
    state.counters["max_ms"] = percentile(latencies, 1);
    state.counters["samples"] = double(own.samples);
    if (client == Client::qelt) {
        state.counters["read_median_ms"] = percentile(reads, 0.5);
        state.counters["read_p99_ms"] = percentile(reads, 0.99);
        state.SetLabel(("read by " + paths.join(QLatin1Char('/'))).toStdString());
    }
    if (latencies.size() == size_t(kSamples)) {
        figures(client, gesture) = own;
    }
    const std::optional<Figures>& qelt = figures(Client::qelt, gesture);
    if (client == Client::minimal && qelt && own.median > 0 && own.p99 > 0) {
        state.counters["qelt_median_ms"] = qelt->median;
        state.counters["qelt_p99_ms"] = qelt->p99;
        state.counters["ratio_median"] = qelt->median / own.median;
        state.counters["ratio_p99"] = qelt->p99 / own.p99;
    }
}

// Both clients' figures of each gesture and their ratios (qelt / minimal).
void printComparison()
{
    bool any = false;
    for (const auto& client : results) {
        for (const auto& gesture : client) {
            any = any || gesture.has_value();
        }
    }
    if (!any) {
        return;
    }
    std::printf("\nrelease to mapped, ms     qelt median   p99   minimal median   p99   ratio median   p99\n");
    for (const Gesture gesture : { Gesture::drag, Gesture::doubleClick }) {
        const std::optional<Figures>& qelt = figures(Client::qelt, gesture);
        const std::optional<Figures>& minimal = figures(Client::minimal, gesture);
        auto cell = [](const std::optional<Figures>& f, double Figures::*field) {
            return f ? QString::number(f.value().*field, 'f', 1) : QStringLiteral("-");
        };
        QString medianRatio = QStringLiteral("-");
        QString p99Ratio = QStringLiteral("-");
        if (qelt && minimal && minimal->median > 0 && minimal->p99 > 0) {
            medianRatio = QString::number(qelt->median / minimal->median, 'f', 2);
            p99Ratio = QString::number(qelt->p99 / minimal->p99, 'f', 2);
        }
        std::printf("%-24s %12s %5s %16s %5s %14s %5s\n", gesture == Gesture::drag ? "drag" : "double click",
            qPrintable(cell(qelt, &Figures::median)), qPrintable(cell(qelt, &Figures::p99)),
            qPrintable(cell(minimal, &Figures::median)), qPrintable(cell(minimal, &Figures::p99)),
            qPrintable(medianRatio), qPrintable(p99Ratio));
    }
}

// A drag over a line, reported as soon as the button is released.
void BM_DragReleaseToCapsuleMapped(benchmark::State& state)
{
    runGestureBench(state, Client::qelt, Gesture::drag);
}
BENCHMARK(BM_DragReleaseToCapsuleMapped)->Iterations(1)->Unit(benchmark::kMillisecond);

// A double click on a word, less the debounce that waits for a third click.
void BM_DoubleClickReleaseToCapsuleMapped(benchmark::State& state)
{
    runGestureBench(state, Client::qelt, Gesture::doubleClick);
}
BENCHMARK(BM_DoubleClickReleaseToCapsuleMapped)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same drags answered by the minimal client, once qelt has ended.
void BM_MinimalClientDragReleaseToMapped(benchmark::State& state)
{
    runGestureBench(state, Client::minimal, Gesture::drag);
}
BENCHMARK(BM_MinimalClientDragReleaseToMapped)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same double clicks answered by the minimal client, at once.
void BM_MinimalClientDoubleClickReleaseToMapped(benchmark::State& state)
{
    runGestureBench(state, Client::minimal, Gesture::doubleClick);
}
BENCHMARK(BM_MinimalClientDoubleClickReleaseToMapped)->Iterations(1)->Unit(benchmark::kMillisecond);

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
    printComparison();
    desktop = nullptr;
    shared.reset();
    return 0;
}
