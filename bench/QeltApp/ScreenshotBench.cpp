// Screenshot translation from the release of the drag to the recognised text
// handed to the engine, for a one-line and a paragraph capture, beside the
// tesseract command on the same picture.
//
// The road is the application's own: the coordinator, the real region
// selector (its window gets the mouse events), the real Tesseract recognizer
// with warm engines, and a simulated screen that shows the rendered text. The
// clock starts before the button release is delivered to the selector and
// stops when the coordinator logs the recognition, the step right before it
// starts the engine's run. The model is the tests' loopback server; its
// answer is awaited between samples, outside the timing.
//
// The command reads the picture the road recognised, doubled as our recognizer
// doubles small captures, once per language order (our road reads both),
// with OpenMP held to one thread as our recognition helper runs:
//   QT_QPA_PLATFORM=offscreen build/bench/qelt_bench_screenshot

#include "BenchCoordinator.h"
#include "QeltApp/Coordinator.h"
#include "QeltCore/Log.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/sim/SimDesktop.h"

#include "QeltLLM/support/InMemorySecretStore.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "common/WaitUntil.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

using namespace qelt;
using SteadyClock = std::chrono::steady_clock;

namespace
{

// Where the text stands on the simulated screen, in window points.
constexpr int textLeft = 60;
constexpr int textTop = 80;

struct Sample {
    const char* name;
    QStringList lines;
    int pixelSize;
};

const Sample oneLine { "one_line", { QStringLiteral("Please review the attached report by Friday.") }, 16 };
const Sample paragraph { "paragraph",
    { QStringLiteral("这个版本修复了登录页面在弱网下卡住的问题，"),
        QStringLiteral("并且把同步速度提升了大约三成。请在周五之前"),
        QStringLiteral("确认发布说明，有问题随时在群里说。") },
    16 };

// The screen with the sample's lines at (textLeft, textTop); returns the
// rectangle that holds them, in window points.
QRect paintScreen(QImage& screen, const Sample& sample)
{
    screen.fill(Qt::white);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(sample.pixelSize);
    QPainter painter(&screen);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int lineHeight = sample.pixelSize * 2;
    int widest = 0;
    for (qsizetype i = 0; i < sample.lines.size(); ++i) {
        painter.drawText(QPoint(textLeft, textTop + lineHeight * int(i + 1) - sample.pixelSize / 2), sample.lines[i]);
        widest = std::max(widest, painter.fontMetrics().horizontalAdvance(sample.lines[i]));
    }
    const int margin = sample.pixelSize;
    return QRect(
        textLeft - margin, textTop - margin, widest + 2 * margin, lineHeight * int(sample.lines.size()) + 2 * margin);
}

QByteArray chatReply()
{
    return QByteArrayLiteral("data: {\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\n\ndata: [DONE]\n\n");
}

void mouse(QWidget* window, QEvent::Type type, QPointF position)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, window->mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

bool serveUntil(const std::function<bool()>& condition, int timeoutMs = 120000)
{
    return test::waitUntil(condition, timeoutMs, 1);
}

// The application on a simulated desktop whose screen shows the sample.
class Road
{
public:
    explicit Road(const Sample& sample)
        : m_desktop(std::make_shared<os::sim::SimDesktop>())
        , m_scoped(m_desktop)
    {
        const QRect geometry = QGuiApplication::primaryScreen()->geometry();
        m_desktop->simCapture().screens
            = { os::CaptureDisplay { QRectF(QPointF(0, 0), QSizeF(geometry.size())), 1.0, 1 } };
        QImage screen(geometry.size(), QImage::Format_RGB32);
        m_textRect = paintScreen(screen, sample);
        m_desktop->simCapture().contents = { screen };

        m_server.route("POST", "/v1/chat/completions", test::ScriptedReply::events(chatReply()));
        m_coordinator = bench::launchCoordinator(
            m_defaults, m_secrets, m_home.filePath(QStringLiteral("Qelt")), m_server.url(QStringLiteral("/v1")));

        log::setSink([this](const QString& line) {
            std::lock_guard lock(m_mutex);
            if (line.startsWith(QStringLiteral("[qelt] OCR ")) && line.contains(QStringLiteral("行，采用"))) {
                m_recognisedAt = SteadyClock::now();
            } else if (line.contains(QStringLiteral(" ✅ "))) {
                m_translated = true;
            } else if (line.contains(QStringLiteral("失败："))) {
                m_failure = line;
            }
        });
    }
    ~Road()
    {
        log::setSink({});
        m_coordinator.reset();
    }

    // One drag over the text; the time from the button's release to the
    // recognised text, or nothing when the road failed.
    std::optional<double> run()
    {
        {
            std::lock_guard lock(m_mutex);
            m_recognisedAt.reset();
            m_translated = false;
            m_failure.clear();
        }
        m_coordinator->screenshots().handleScreenshotTranslateHotkey();
        const auto& windows = m_coordinator->screenshots().regionSelector().windows();
        if (windows.isEmpty() || !windows.first()) {
            return std::nullopt;
        }
        QWidget* window = windows.first();
        mouse(window, QEvent::MouseButtonPress, m_textRect.topLeft());
        mouse(window, QEvent::MouseMove, m_textRect.bottomRight());
        const SteadyClock::time_point released = SteadyClock::now();
        mouse(window, QEvent::MouseButtonRelease, m_textRect.bottomRight());
        const bool ended = serveUntil([this] {
            std::lock_guard lock(m_mutex);
            return m_translated || !m_failure.isEmpty();
        });
        std::lock_guard lock(m_mutex);
        if (!ended || !m_recognisedAt || !m_translated) {
            std::fprintf(stderr, "road failed: %s\n", qPrintable(m_failure));
            return std::nullopt;
        }
        return std::chrono::duration<double>(*m_recognisedAt - released).count();
    }

    // The picture the road recognised last.
    std::optional<QByteArray> picture() const
    {
        const auto& last = m_coordinator->screenshots().lastScreenshotOCR();
        return last ? last->imagePNG : std::nullopt;
    }

private:
    std::shared_ptr<os::sim::SimDesktop> m_desktop;
    os::ScopedPlatform m_scoped;
    QTemporaryDir m_home;
    UserDefaults m_defaults;
    test::InMemorySecretStore m_secrets;
    test::LoopbackServer m_server;
    std::unique_ptr<Coordinator> m_coordinator;
    QRect m_textRect;
    std::mutex m_mutex;
    std::optional<SteadyClock::time_point> m_recognisedAt;
    bool m_translated = false;
    QString m_failure;
};

void BM_ReleaseToRecognisedText(benchmark::State& state, const Sample* sample)
{
    Road road(*sample);
    if (!road.run()) { // engines warm, as in a running application
        state.SkipWithError("the road did not translate the sample");
        return;
    }
    for (auto _ : state) {
        const std::optional<double> seconds = road.run();
        if (!seconds) {
            state.SkipWithError("the road did not translate the sample");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

// The command's environment, with OpenMP held to one thread as in our helper.
QProcessEnvironment oneOpenMPThread()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    return environment;
}

void BM_TesseractCommand(benchmark::State& state, const Sample* sample)
{
    if (QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty()) {
        state.SkipWithError("the tesseract command is not installed");
        return;
    }
    std::optional<QByteArray> png;
    {
        Road road(*sample);
        if (road.run()) {
            png = road.picture();
        }
    }
    if (!png) {
        state.SkipWithError("the road did not capture the sample");
        return;
    }
    QImage image;
    image.loadFromData(*png, "PNG");
    if (std::max(image.width(), image.height()) < 1600) {
        image = image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.png"));
    image.save(path);
    for (auto _ : state) {
        const SteadyClock::time_point start = SteadyClock::now();
        for (const char* languages : { "chi_sim+eng", "eng+chi_sim" }) {
            QProcess process;
            process.setProcessEnvironment(oneOpenMPThread());
            process.start(QStringLiteral("tesseract"),
                { path, QStringLiteral("-"), QStringLiteral("-l"), QString::fromLatin1(languages) });
            process.waitForFinished(120000);
            benchmark::DoNotOptimize(process.readAllStandardOutput());
        }
        state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - start).count());
    }
}

void configure(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(20)
        ->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    log::setSystemLogEnabled(false);
    configure(benchmark::RegisterBenchmark("ReleaseToRecognisedText/one_line", BM_ReleaseToRecognisedText, &oneLine));
    configure(benchmark::RegisterBenchmark("TesseractCommand/one_line", BM_TesseractCommand, &oneLine));
    configure(
        benchmark::RegisterBenchmark("ReleaseToRecognisedText/paragraph", BM_ReleaseToRecognisedText, &paragraph));
    configure(benchmark::RegisterBenchmark("TesseractCommand/paragraph", BM_TesseractCommand, &paragraph));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
