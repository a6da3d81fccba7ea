// How soon the rewrite hotkey reaches the model service: the real qelt
// program rewrites a real mousepad field, and each run is timed from the
// hotkey's key press (sent through XTest from an X connection of this process)
// to the first byte of the chat request at the loopback model service in this
// process. The capture's own share is qelt's "取文" figure of the same run.
// The service answers with the field's own text, so every run starts from the
// same field. Run under scripts/with-desktop:
//
//   scripts/with-desktop build/bench/qelt_bench_hotkey

#include "QeltApp/Coordinator.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/KeychainStore.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltLLM/support/ChatEvents.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "common/WaitUntil.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

using namespace qelt;
using SteadyClock = std::chrono::steady_clock;

namespace
{

const QString draft = QStringLiteral("Could you review the draft today?");

bool serveUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    // Looked at without pause: the benchmark times what the condition waits for.
    return test::waitUntil(condition, timeoutMs, 0);
}

QString tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

test::ScriptedReply sameText()
{
    return test::chatStream({ draft });
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_RewriteHotkeyToFirstRequestByte(benchmark::State& state)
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
    QTemporaryDir home;
    QTemporaryDir editorHome;
    test::LoopbackServer server;
    server.route("POST", "/v1/chat/completions", sameText());
    std::optional<SteadyClock::time_point> requestAt;
    server.setRequestStartedHook([&] {
        if (!requestAt) {
            requestAt = SteadyClock::now();
        }
    });

    KeychainStore keychain(Coordinator::applicationIdentifier);
    ServiceInstance instance(QUuid::createUuid(), QStringLiteral("Loopback"), std::nullopt, true,
        ProviderKind::openAICompatible, server.url(QStringLiteral("/v1")), QStringLiteral("m1"));
    UserDefaults defaults(home.filePath(".config/Qelt/defaults.json"));
    ServiceStore store(defaults, keychain);
    ServiceSettings settings;
    settings.instances = { instance };
    settings.routing.defaultID = instance.id;
    if (!store.save(settings) || !store.setAPIKey(QStringLiteral("sk-bench"), instance.id)) {
        state.SkipWithError("the service could not be stored");
        XCloseDisplay(other);
        return;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("LANG", "zh_CN.UTF-8");
    QProcess qelt;
    qelt.setProcessEnvironment(environment);
    QString log;
    auto readLog = [&] {
        log += QString::fromUtf8(qelt.readAllStandardError());
        return log;
    };
    qelt.start(QStringLiteral(QELT_BINARY_DIR "/src/QeltApp/qelt"), {});

    const QString file = editorHome.filePath(QStringLiteral("note.txt"));
    QFile note(file);
    (void)note.open(QIODevice::WriteOnly);
    note.write(draft.toUtf8());
    note.close();
    QProcess editor;
    environment.insert("HOME", editorHome.path());
    environment.insert("XDG_CONFIG_HOME", editorHome.filePath(".config"));
    environment.insert("XDG_DATA_HOME", editorHome.filePath(".local/share"));
    editor.setProcessEnvironment(environment);
    editor.start(QStringLiteral("mousepad"), { file });

    const bool ready
        = serveUntil([&] { return readLog().contains(QStringLiteral("热键注册：Alt+R 改写 ✅")); }) && serveUntil([&] {
              return tool("xdotool", { "getactivewindow", "getwindowpid" }) == QString::number(editor.processId());
          });
    if (!ready) {
        state.SkipWithError("qelt or mousepad did not come up");
    }

    const KeyCode alt = XKeysymToKeycode(other, XK_Alt_L);
    const KeyCode r = XKeysymToKeycode(other, XK_r);
    static const QRegularExpression reportLine(QStringLiteral(R"(输入框改写 ✅ .* / 取文 (\d+)ms /)"));
    std::vector<double> totals;
    std::vector<double> captures;
    for (auto _ : state) {
        if (!ready) {
            break;
        }
        const qsizetype reportsBefore = readLog().count(QStringLiteral("输入框改写 ✅"));
        requestAt.reset();
        XTestFakeKeyEvent(other, alt, True, CurrentTime);
        XFlush(other);
        const auto pressedAt = SteadyClock::now();
        XTestFakeKeyEvent(other, r, True, CurrentTime);
        XFlush(other);
        XTestFakeKeyEvent(other, r, False, CurrentTime);
        XTestFakeKeyEvent(other, alt, False, CurrentTime);
        XFlush(other);
        if (!serveUntil([&] { return requestAt.has_value(); }, 10000)) {
            qWarning("%s", qPrintable(readLog()));
            state.SkipWithError("no request reached the model service");
            break;
        }
        const double seconds = std::chrono::duration<double>(*requestAt - pressedAt).count();
        state.SetIterationTime(seconds);
        totals.push_back(seconds * 1000);
        // The run ends (the field written back) before the next press.
        if (!serveUntil([&] { return readLog().count(QStringLiteral("输入框改写 ✅")) > reportsBefore; }, 10000)) {
            qWarning("%s", qPrintable(readLog()));
            state.SkipWithError("the rewrite did not finish");
            break;
        }
        QRegularExpressionMatchIterator matches = reportLine.globalMatch(log);
        QRegularExpressionMatch last;
        while (matches.hasNext()) {
            last = matches.next();
        }
        captures.push_back(last.captured(1).toDouble());
    }
    state.counters["median_ms"] = median(totals);
    state.counters["capture_median_ms"] = median(captures);

    qelt.kill();
    qelt.waitForFinished(5000);
    editor.kill();
    editor.waitForFinished(5000);
    (void)store.setAPIKey(std::nullopt, instance.id);
    XCloseDisplay(other);
}

BENCHMARK(BM_RewriteHotkeyToFirstRequestByte)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
