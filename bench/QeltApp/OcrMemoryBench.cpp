// The real qelt program's resident memory before its first screenshot
// recognition and a minute after its last. An xterm shows a line of Chinese
// and English; the screenshot hotkey is pressed and the line dragged over
// through xdotool; the translation (from the tests' loopback server in this
// process) is awaited and its panel closed with Escape. Memory is read from
// /proc before the capture, with the recognition helper warm, and 62 seconds
// after the recognition, when the helper is to have ended (rss_ratio: the
// last over the first). Run under scripts/with-desktop:
//
//   scripts/with-desktop build/bench/qelt_bench_ocr_memory

#include "QeltApp/Coordinator.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/KeychainStore.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltLLM/support/ChatEvents.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "common/RunTool.h"
#include "common/WaitUntil.h"
#include "common/ChildProcesses.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace qelt;

namespace
{

QString tool(const QString& program, const QStringList& arguments)
{
    return QString::fromUtf8(test::runTool(program, arguments, 10000));
}

double residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble();
        }
    }
    return 0;
}

void xdotool(const QStringList& arguments)
{
    (void)tool(QStringLiteral("xdotool"), arguments);
}

void BM_ProgramMemoryAfterScreenshotRest(benchmark::State& state)
{
    test::LoopbackServer server;
    server.route("POST", "/v1/chat/completions", test::chatStream({ QStringLiteral("请把第三季度报告发给爱丽丝") }));
    QTemporaryDir home;
    QTemporaryDir runtime;
    ServiceSettings settings;
    settings.instances = { ServiceInstance(QUuid::createUuid(), QStringLiteral("Loopback"), QStringLiteral("custom"),
        true, ProviderKind::openAICompatible, server.url(QStringLiteral("/v1")), QStringLiteral("m1")) };
    settings.routing.defaultID = settings.instances[0].id;
    const QString account = settings.instances[0].secretAccount();
    UserDefaults defaults(home.filePath(QStringLiteral(".config/Qelt/defaults.json")));
    KeychainStore keychain(Coordinator::applicationIdentifier);
    if (!ServiceStore(defaults, keychain).save(settings) || !keychain.set(QStringLiteral("sk-bench"), account)) {
        state.SkipWithError("the service could not be stored");
        return;
    }

    QProcess terminal;
    terminal.start(QStringLiteral("xterm"),
        { "-class", "QeltMemoryText", "-geometry", "40x3+120+140", "-fa", "DejaVu Sans Mono", "-fs", "20", "-bg",
            "white", "-fg", "black", "+cm", "-e", "sh", "-c",
            "printf '\\n 请把 Q3 report 发给 Alice\\n'; exec sleep 600" });
    QProcess qelt;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("LANG", "zh_CN.UTF-8");
    environment.remove("OMP_THREAD_LIMIT");
    qelt.setProcessEnvironment(environment);
    qelt.start(QStringLiteral(QELT_BINARY_DIR "/src/QeltApp/qelt"), {});
    QString log;
    const auto logged = [&](const QString& text) {
        log += QString::fromUtf8(qelt.readAllStandardError());
        return log.contains(text);
    };
    const auto end = [&](const char* failure) {
        if (failure) {
            std::fprintf(stderr, "%s\n", qPrintable(log));
            state.SkipWithError(failure);
        }
        qelt.terminate();
        qelt.waitForFinished(10000);
        terminal.kill();
        terminal.waitForFinished(5000);
        (void)KeychainStore(Coordinator::applicationIdentifier).remove(account);
    };
    if (!test::waitUntil(
            [&] { return logged(QStringLiteral("热键注册")) && logged(QStringLiteral("辅助功能授权")); }, 30000, 20)) {
        return end("qelt did not come up");
    }
    QRect text;
    const QRegularExpression geometry(QStringLiteral(R"(X=(\d+)\s+Y=(\d+)\s+WIDTH=(\d+)\s+HEIGHT=(\d+))"));
    const bool shown = test::waitUntil(
        [&] {
            const auto match = geometry.match(tool(QStringLiteral("xdotool"),
                { "search", "--onlyvisible", "--class", "QeltMemoryText", "getwindowgeometry", "--shell" }));
            if (match.hasMatch()) {
                text = QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                    match.captured(4).toInt());
            }
            return match.hasMatch();
        },
        30000, 50);
    if (!shown) {
        return end("the terminal did not come up");
    }
    // Idle a moment, as a program that has been running a while.
    test::serveEventsFor(3000);
    const double before = residentKb(qelt.processId());
    const bool noHelperAtRest = test::childrenNamed(qelt.processId(), "qelt-recognizer").isEmpty();

    double warm = 0;
    double helper = 0;
    double after = 0;
    bool helperGone = false;
    for (auto _ : state) {
        xdotool({ "search", "--onlyvisible", "--class", "QeltMemoryText", "windowfocus", "--sync" });
        xdotool({ "key", "alt+t" });
        test::serveEventsFor(1000);
        const int row = text.y() + text.height() / 2;
        xdotool({ "mousemove", QString::number(text.x() + 4), QString::number(row - 16) });
        xdotool({ "mousedown", "1" });
        xdotool({ "mousemove", QString::number(text.center().x()), QString::number(row) });
        xdotool({ "mousemove", QString::number(text.right() - 4), QString::number(row + 16) });
        xdotool({ "mouseup", "1" });
        // The road's own line, not the hotkey's registration.
        if (!test::waitUntil([&] { return logged(QStringLiteral("[qelt] 截图翻译 ✅ Loopback")); }, 60000, 20)) {
            return end("the screenshot was not translated");
        }
        test::serveEventsFor(500);
        warm = residentKb(qelt.processId());
        const QList<qint64> helpers = test::childrenNamed(qelt.processId(), "qelt-recognizer");
        helper = helpers.isEmpty() ? 0 : residentKb(helpers.first());
        xdotool({ "key", "Escape" });
        test::serveEventsFor(62000);
        after = residentKb(qelt.processId());
        helperGone = !helpers.isEmpty() && test::childrenNamed(qelt.processId(), "qelt-recognizer").isEmpty();
    }
    const QRegularExpression recognition(QStringLiteral("OCR \\d+ms[^\n]*"));
    std::fprintf(stderr, "%s\n", qPrintable(recognition.match(log).captured(0)));
    state.counters["helper_at_rest_before"] = noHelperAtRest ? 0 : 1;
    state.counters["rss_before_kb"] = before;
    state.counters["rss_warm_kb"] = warm;
    state.counters["helper_rss_warm_kb"] = helper;
    state.counters["rss_after_62s_kb"] = after;
    state.counters["helper_gone"] = helperGone ? 1 : 0;
    state.counters["rss_ratio"] = before > 0 ? after / before : 0;
    end(nullptr);
}
BENCHMARK(BM_ProgramMemoryAfterScreenshotRest)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
