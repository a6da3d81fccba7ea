// Speed of the desktop backend against a real application: reading the
// selection after a gesture, saving and restoring a large clipboard, and the
// main thread while a 1 MB rewrite is written back into a whole field.
// Run under scripts/with-desktop.

#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/desktop/PasteboardGuard.h"
#include "QeltPlatform/desktop/Replacer.h"
#include "QeltPlatform/os/Platform.h"

#include "BenchDesktop.h"

#include "common/StallMeter.h"
#include "common/WaitUntil.h"

#include <qcoro/qcorotask.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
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

// A whole field rewritten with a 1 MB answer (its UTF-8 bytes) of Chinese
// and English sentences: mousepad over a draft, written through
// accessibility (0) or, with its accessibility switched off, pasted and
// checked by a copy (1). Each pass is one write into a fresh window, timed by
// the main thread's longest stall (the goal is one frame, 16 ms); the whole
// write's time is reported beside it.
void BM_MegabyteFieldWrittenBack(benchmark::State& state)
{
    if (!desktopAvailable(state)) {
        return;
    }
    const bool keysOnly = state.range(0) == 1;
    const QString draft = QStringLiteral("请把这份草稿改得正式一些");
    const QString line = QStringLiteral("The quarterly numbers are in the attached sheet. 季度数据在附件里。\n");
    QString answer;
    while (answer.toUtf8().size() < 1024 * 1024) {
        answer += line;
    }
    answer = answer.trimmed();
    double longest = 0;
    double busiest = 0;
    double writeMs = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("note.txt"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(draft.toUtf8());
        file.close();
        QProcessEnvironment settings;
        if (keysOnly) {
            settings.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        }
        test::x11::RealApp mousepad(QStringLiteral("mousepad"), { QStringLiteral("--disable-server"), path }, settings);
        // Its text has the keys once a copy of it comes.
        auto& pasteboard = os::current().generalPasteboard();
        const bool up = mousepad.waitUntilActive() && test::x11::waitUntil([&] {
            if (!keysOnly) {
                return AX::string(AX::focusedElement(), AXAttribute::value) == draft;
            }
            runTool(QStringLiteral("xdotool"), { "key", "ctrl+a", "ctrl+c" });
            return test::waitUntil([&] { return pasteboard.plainText() == draft; }, 500);
        });
        if (!up) {
            state.SkipWithError("mousepad did not come up");
            return;
        }
        bench::StallMeter meter;
        meter.start();
        const auto started = std::chrono::steady_clock::now();
        auto task = Replacer().replaceField(
            draft, answer, AppProfile::defaultProfile(QStringLiteral("org.xfce.mousepad")), qint32(mousepad.pid()));
        const auto outcome = QCoro::waitFor(task);
        meter.stop();
        writeMs = std::max(
            writeMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        if (outcome.message) {
            state.SkipWithError(outcome.message->toStdString().c_str());
            return;
        }
        longest = std::max(longest, meter.longestMs());
        busiest = std::max(busiest, meter.busiestMs());
        state.SetIterationTime(meter.longestMs() / 1000.0);
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["busiest_stall_cpu_ms"] = busiest;
    state.counters["longest_write_ms"] = writeMs;
}
BENCHMARK(BM_MegabyteFieldWrittenBack)
    ->ArgName("keys_only")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
