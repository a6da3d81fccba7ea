// Speed of the desktop backend against a real application: reading the
// selection after a gesture, and saving and restoring a large clipboard.
// Run under scripts/with-desktop.

#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/desktop/PasteboardGuard.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/x11/X11Platform.h"

#include "common/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace qelt;

namespace
{

void runTool(const QString& program, const QStringList& arguments)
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
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 15000)
{
    return test::waitUntil(condition, timeoutMs);
}

// One mousepad window over a file, with a fresh home, kept for the run.
class Mousepad
{
public:
    explicit Mousepad(const QByteArray& text)
    {
        const QString home = m_home.path();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        const QString path = home + QStringLiteral("/note.txt");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral("mousepad"), { QStringLiteral("--disable-server"), path });
        m_ready = m_process.waitForStarted(5000) && waitUntil([this] {
            const auto front = os::current().workspace().frontmostApplication();
            return front && front->pid == m_process.processId() && AX::role(AX::focusedElement()) == AXRole::textArea;
        });
    }
    ~Mousepad()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    bool ready() const
    {
        return m_ready;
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

// From the end of a selection gesture (shift+arrow in mousepad) to its text
// and role read through AT-SPI; each repetition is one sample.
void BM_SelectionReadAfterGesture(benchmark::State& state)
{
    if (!desktopAvailable(state)) {
        return;
    }
    static Mousepad mousepad("The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs.");
    if (!mousepad.ready()) {
        state.SkipWithError("mousepad did not come up");
        return;
    }
    static int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runTool(QStringLiteral("xdotool"), { "key", "ctrl+Home", step++ % 2 ? "shift+ctrl+Right" : "shift+End" });
        QThread::msleep(30);
        state.ResumeTiming();
        const auto focused = AX::focusedElement();
        const auto role = AX::role(focused);
        const auto text = AX::string(focused, AXAttribute::selectedText);
        benchmark::DoNotOptimize(role);
        benchmark::DoNotOptimize(text);
        if (!text || text->isEmpty()) {
            state.SkipWithError("no selected text read");
            return;
        }
    }
}
BENCHMARK(BM_SelectionReadAfterGesture)
    ->Iterations(1)
    ->Repetitions(100)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Snapshot and restore of a 1 MB rich clipboard owned by mousepad (every GTK
// text target, each about 1 MB).
void BM_ClipboardSaveRestore1MB(benchmark::State& state)
{
    if (!desktopAvailable(state)) {
        return;
    }
    QByteArray text;
    const QByteArray line = "Lorem ipsum dolor sit amet, consectetur adipiscing elit 中文测试。\n";
    while (text.size() < 1024 * 1024) {
        text += line;
    }
    static Mousepad mousepad(text);
    if (!mousepad.ready()) {
        state.SkipWithError("mousepad did not come up");
        return;
    }
    auto& pasteboard = os::current().generalPasteboard();
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto before = pasteboard.changeCount();
        runTool(QStringLiteral("xdotool"), { "key", "ctrl+a", "ctrl+c" });
        waitUntil([&] { return pasteboard.changeCount() != before; }, 5000);
        state.ResumeTiming();
        const auto saved = PasteboardGuard::snapshot(pasteboard);
        PasteboardGuard::restore(saved, pasteboard);
        bytes = 0;
        for (const auto& item : saved.items) {
            for (const auto& entry : item.data) {
                bytes += entry.second.size();
            }
        }
    }
    state.counters["saved_bytes"] = double(bytes);
}
BENCHMARK(BM_ClipboardSaveRestore1MB)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
