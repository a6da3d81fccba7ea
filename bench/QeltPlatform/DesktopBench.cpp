// Speed of the desktop backend against a real application: reading the
// selection after a gesture, and saving and restoring a large clipboard.
// Run under scripts/with-desktop.

#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/desktop/PasteboardGuard.h"
#include "QeltPlatform/os/Platform.h"

#include "BenchDesktop.h"

#include "common/WaitUntil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace qelt;

namespace
{

using bench::desktopAvailable;
using test::runTool;

// One mousepad window over a file, kept for the run.
class Mousepad
{
public:
    explicit Mousepad(const QByteArray& text)
    {
        const QString path = m_folder.filePath(QStringLiteral("note.txt"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        m_app = bench::startApp(
            QStringLiteral("mousepad"), { QStringLiteral("--disable-server"), path }, bench::textViewFocused, 15000);
    }
    bool ready() const
    {
        return m_app != nullptr;
    }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<test::x11::RealApp> m_app;
};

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
        test::waitUntil([&] { return pasteboard.changeCount() != before; }, 5000);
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
