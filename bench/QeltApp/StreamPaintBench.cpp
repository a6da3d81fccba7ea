// How soon the last piece of a streamed answer is on the screen: from the
// moment the model service has written the answer's last server-sent event
// (its last words and the end of the stream, in one write) to the moment the
// panel's text field that holds those words is painted.
//
// The road is the application's own, in this process so that one steady clock
// serves both ends: the coordinator on the X11 desktop, a real selection in
// mousepad made by an XTest drag, the capsule's translate run again and again
// on it, and the tests' loopback model server on a thread of its own, as a
// service would be. The answer streams in ten pieces `pause` ms apart, the
// last one after the same pause: at 30 ms (a model's pace) the last piece
// mostly comes too soon after the panel's previous update (ten a second) and
// is shown by the run's completion; at 150 ms it is shown as a streamed update
// first, and the completion follows in the same pass of the event loop.
//
// A second benchmark streams a 1 MB answer into the same panel and times, in
// the same run, the same stream received alone (read to its end by a plain
// network request, nothing shown): how long the finished answer takes to reach
// the screen against that, and the longest time the event loop was kept from
// serving anything meanwhile (the largest gap between the ticks of a 1 ms
// timer), both at a model's pace and as fast as loopback delivers.
// Run under scripts/with-desktop:
//
//   scripts/with-desktop build/bench/qelt_bench_stream_paint

#include "BenchCoordinator.h"
#include "Percentile.h"
#include "QeltApp/Coordinator.h"
#include "QeltCore/Log.h"
#include "QeltCore/UserDefaults.h"
#include "QeltPlatform/overlay/OverlayController.h"
#include "QeltPlatform/overlay/OverlayTextViews.h"
#include "QeltPlatform/support/RealApp.h"

#include "QeltLLM/support/InMemorySecretStore.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "common/WaitUntil.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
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
const QStringList answerPieces { QStringLiteral("请在"), QStringLiteral("周五"), QStringLiteral("之前"),
    QStringLiteral("把这份"), QStringLiteral("报告"), QStringLiteral("发给"), QStringLiteral("我，"),
    QStringLiteral("谢谢"), QStringLiteral("你。") };

using bench::percentile;

QByteArray chatEvent(const QString& content)
{
    const QJsonObject delta { { QStringLiteral("content"), content } };
    const QJsonObject choice { { QStringLiteral("delta"), delta } };
    const QJsonObject event { { QStringLiteral("choices"), QJsonArray { choice } } };
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
}

// A 1 MB answer (its UTF-8 bytes) of Chinese and English sentences in
// paragraphs, as a model streams it: about 64 bytes an event, the events
// written in pieces of 16 KB `pauseMs` apart, `last` closing the answer
// together with the end of the stream.
const QString megabyteOpening = QStringLiteral("请在周五之前把这份报告发给我，谢谢。");

test::ScriptedReply megabyteAnswer(const QString& last, int pauseMs)
{
    const QStringList sentences { megabyteOpening, QStringLiteral("The quarterly numbers are in the attached sheet. "),
        QStringLiteral("我们下周二开会讨论 GitHub 上的 pull request。"),
        QStringLiteral("Please review the changes before Friday, then merge them. ") };
    QString text;
    qsizetype bytes = 0;
    for (int i = 0; bytes < 1024 * 1024; ++i) {
        QString sentence = sentences[i % sentences.size()];
        if (i % 8 == 7) {
            sentence += QStringLiteral("\n\n");
        }
        bytes += sentence.toUtf8().size();
        text += sentence;
    }
    QByteArray stream;
    constexpr qsizetype kEventUnits = 24;
    for (qsizetype at = 0; at < text.size(); at += kEventUnits) {
        qsizetype size = std::min(kEventUnits, text.size() - at);
        if (text.at(at + size - 1).isHighSurrogate()) {
            ++size;
        }
        stream += chatEvent(text.mid(at, size));
    }
    stream += chatEvent(last) + "data: [DONE]\n\n";
    return test::ScriptedReply::events(stream, 16 * 1024, pauseMs);
}

// The answer's pieces `pauseMs` apart; the last one, `last`, written together
// with the end of the stream.
test::ScriptedReply answer(const QString& last, int pauseMs)
{
    test::ScriptedReply reply = test::ScriptedReply::events(QByteArray());
    reply.pieces.clear();
    for (const QString& piece : answerPieces) {
        reply.pieces.append({ chatEvent(piece), reply.pieces.isEmpty() ? 0 : pauseMs });
    }
    reply.pieces.append({ chatEvent(last) + "data: [DONE]\n\n", pauseMs });
    return reply;
}

// When the run reported its answer, when the overlay's window next began to
// paint after that, and when a panel text field showing the awaited words
// was painted first.
class PaintWatch final : public QObject
{
public:
    // `finished`: the words open the finished answer's view (it opens at its
    // top), painted after the report; else they close the answer.
    void await(const QString& words, bool finished = false)
    {
        m_words = words;
        m_finished = finished;
        reportedAt.reset();
        windowPaintedAt.reset();
        textPaintedAt.reset();
    }

    std::optional<SteadyClock::time_point> reportedAt;
    std::optional<SteadyClock::time_point> windowPaintedAt;
    std::optional<SteadyClock::time_point> textPaintedAt;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || textPaintedAt || m_words.isEmpty()) {
            return false;
        }
        const auto at = SteadyClock::now();
        auto* widget = qobject_cast<QWidget*>(watched);
        if (reportedAt && !windowPaintedAt && widget && widget->window()->windowTitle() == QLatin1String("Qelt")) {
            windowPaintedAt = at;
        }
        // The field paints through its viewport, or through the viewport of
        // the view inside it that shows a long text.
        OverlaySelectableTextField* field = nullptr;
        for (QObject* ancestor = watched; ancestor && !field; ancestor = ancestor->parent()) {
            field = qobject_cast<OverlaySelectableTextField*>(ancestor);
        }
        if (field
            && (m_finished ? reportedAt && opensWithWords(field->styledText()) : endsWithWords(field->styledText()))) {
            textPaintedAt = at;
        }
        return false;
    }

private:
    // The awaited words close the answer: the last paragraphs are enough to
    // look at, however long the answer is.
    bool endsWithWords(const StyledText& text) const
    {
        const qsizetype count = text.blocks.size();
        for (qsizetype i = count - 1; i >= 0 && i >= count - 3; --i) {
            if (text.blocks[i].text().contains(m_words)) {
                return true;
            }
        }
        return false;
    }

    bool opensWithWords(const StyledText& text) const
    {
        return !text.blocks.isEmpty() && text.blocks.front().text().startsWith(m_words);
    }

    QString m_words;
    bool m_finished = false;
};

// The loopback model server on a thread of its own; the moment it wrote the
// last piece of an answer.
class ServiceThread
{
public:
    ServiceThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                server = std::make_unique<test::LoopbackServer>();
                server->setPieceWrittenHook([this](int index) {
                    if (index == m_lastIndex.load()) {
                        m_lastWrittenAt.store(SteadyClock::now().time_since_epoch().count());
                    }
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServiceThread()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    // Forgets the last write; the next reply's last piece has that index.
    void forget(int lastIndex)
    {
        m_lastIndex.store(lastIndex);
        m_lastWrittenAt.store(0);
    }
    std::optional<SteadyClock::time_point> lastWrittenAt() const
    {
        const auto ticks = m_lastWrittenAt.load();
        return ticks ? std::optional(SteadyClock::time_point(SteadyClock::duration(ticks))) : std::nullopt;
    }

    // Made and ended on the thread; routes are set from anywhere.
    std::unique_ptr<test::LoopbackServer> server;

private:
    QThread m_thread;
    QObject m_context;
    std::atomic<SteadyClock::rep> m_lastWrittenAt { 0 };
    std::atomic<int> m_lastIndex { 0 };
};

// The longest time the event loop went without serving a 1 ms timer while it
// ran: how long a key press or a click would have waited at worst.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = SteadyClock::now();
            m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_last = SteadyClock::now();
        m_timer.start();
    }
    // The longest gap, the one up to now included.
    double stop()
    {
        m_timer.stop();
        return std::max(m_longest, std::chrono::duration<double, std::milli>(SteadyClock::now() - m_last).count());
    }

private:
    QTimer m_timer;
    SteadyClock::time_point m_last;
    double m_longest = 0;
};

// The application in this process over the X11 desktop, with its services
// and settings in memory and its support folder in a temporary home; a
// mousepad page of the same line, one of them selected.
class Road
{
public:
    Road()
    {
        log::setSystemLogEnabled(false);
        m_coordinator = bench::launchCoordinator(m_defaults, m_secrets, m_home.filePath(QStringLiteral("Qelt")),
            m_service.server->url(QStringLiteral("/v1")));
        log::setSink([this](const QString& text) {
            if (text.contains(QStringLiteral("划选翻译 ✅"))) {
                m_paints.reportedAt = SteadyClock::now();
                ++m_finished;
            } else if (text.contains(QStringLiteral("失败"))) {
                std::fprintf(stderr, "%s\n", qPrintable(text));
            }
        });
        qApp->installEventFilter(&m_paints);

        const QString notePath = m_home.filePath(QStringLiteral("note.txt"));
        QFile note(notePath);
        if (note.open(QIODevice::WriteOnly)) {
            for (int i = 0; i < 12; ++i) {
                note.write((line + QLatin1Char('\n')).toUtf8());
            }
            note.close();
        }
        m_editor = std::make_unique<test::x11::RealApp>(
            QStringLiteral("mousepad"), QStringList { QStringLiteral("--disable-server"), notePath });
        if (!m_editor->waitUntilActive(30000)) {
            m_failure = "mousepad did not come up";
            return;
        }
        // The text view takes the keyboard a moment after the window appears.
        test::serveEventsFor(800);
        if (!select()) {
            m_failure = "the capsule did not come up over the selection";
            return;
        }
        for (const ActionDefinition& action : m_coordinator->actions()) {
            if (action.builtin() == BuiltinAction::translate) {
                m_translateID = action.id.toString(QUuid::WithoutBraces).toUpper();
            }
        }
    }
    ~Road()
    {
        qApp->removeEventFilter(&m_paints);
        log::setSink({});
        m_coordinator.reset();
        m_editor.reset();
    }

    const char* failure() const
    {
        return m_failure;
    }

    // The times of one run from the last piece written: to the run's report
    // (the engine has the whole answer), to the overlay's next paint after
    // that, and to the paint of the last words.
    struct Sample {
        double reported = 0;
        double windowPainted = 0;
        double textPainted = 0;
    };

    // One translate run of the selection; nothing when it failed.
    std::optional<Sample> translate(int sample, int pauseMs)
    {
        const QString last = QStringLiteral("第%1遍。").arg(sample);
        return translate(answer(last, pauseMs), last, 10000);
    }

    // One translate run answered by `reply`, whose last piece ends with
    // `last`, until those words are painted (or, with `opening`, until the
    // finished answer's view that begins with it is); nothing when it failed.
    std::optional<Sample> translate(
        const test::ScriptedReply& reply, const QString& last, int timeoutMs, const QString& opening = {})
    {
        m_service.server->route("POST", "/v1/chat/completions", reply);
        m_service.forget(int(reply.pieces.size()) - 1);
        m_paints.await(opening.isEmpty() ? last : opening, !opening.isEmpty());
        const int finishedBefore = m_finished;
        const auto start = SteadyClock::now();
        m_coordinator->selection().performOverlayAction(m_translateID, std::nullopt, nullptr);
        // Looked at without pause: the benchmark times what the loop serves.
        const bool done = test::waitUntil(
            [&] { return m_paints.textPaintedAt.has_value() && m_finished > finishedBefore; }, timeoutMs, 0);
        if (m_paints.textPaintedAt) {
            m_lastRunMs = std::chrono::duration<double, std::milli>(*m_paints.textPaintedAt - start).count();
        }
        const auto written = m_service.lastWrittenAt();
        // The panel settles before the next run.
        test::serveEventsFor(150);
        if (!done || !written || !m_paints.reportedAt) {
            return std::nullopt;
        }
        auto since = [&](const std::optional<SteadyClock::time_point>& at) {
            return at ? std::chrono::duration<double, std::milli>(*at - *written).count() : -1.0;
        };
        return Sample { since(m_paints.reportedAt), since(m_paints.windowPaintedAt), since(m_paints.textPaintedAt) };
    }

    // From the request of the last run to the awaited words painted.
    double lastRunMs() const
    {
        return m_lastRunMs;
    }

    // The same reply read to its end by a plain request on this thread, as
    // fast as it comes and with nothing done with it; false when it failed.
    bool receiveAlone(const test::ScriptedReply& reply, int timeoutMs)
    {
        m_service.server->route("POST", "/v1/chat/completions", reply);
        m_service.forget(int(reply.pieces.size()) - 1);
        QNetworkRequest request(m_service.server->url(QStringLiteral("/v1/chat/completions")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        std::unique_ptr<QNetworkReply> received(m_network.post(request, QByteArrayLiteral("{}")));
        qint64 bytes = 0;
        QObject::connect(received.get(), &QNetworkReply::readyRead, [&] { bytes += received->readAll().size(); });
        const bool done = test::waitUntil([&] { return received->isFinished(); }, timeoutMs, 0);
        return done && received->error() == QNetworkReply::NoError && bytes > 0;
    }

private:
    // A drag over the first line of the editor, from an X connection of its
    // own, as a user's: the coordinator's gesture monitor hears it.
    bool select()
    {
        const QString id = QString::fromUtf8(
            test::runTool(QStringLiteral("xdotool"), { "search", "--onlyvisible", "--class", "mousepad" }))
                               .section('\n', 0, 0)
                               .trimmed();
        const QString info = QString::fromUtf8(test::runTool(QStringLiteral("xwininfo"), { "-id", id }));
        auto field = [&info](const char* name) {
            const QRegularExpression pattern(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)"));
            return pattern.match(info).captured(1).toInt();
        };
        const int x = field("Absolute upper-left X");
        const int y = field("Absolute upper-left Y") + field("Height") / 3;
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            return false;
        }
        auto step = [&](auto send, int pauseMs) {
            send();
            XFlush(display);
            test::serveEventsFor(pauseMs);
        };
        step([&] { XTestFakeMotionEvent(display, -1, x + 4, y, CurrentTime); }, 150);
        step([&] { XTestFakeButtonEvent(display, 1, True, CurrentTime); }, 100);
        step([&] { XTestFakeMotionEvent(display, -1, x + 200, y, CurrentTime); }, 50);
        step([&] { XTestFakeMotionEvent(display, -1, x + 420, y, CurrentTime); }, 100);
        step([&] { XTestFakeButtonEvent(display, 1, False, CurrentTime); }, 0);
        XCloseDisplay(display);
        return test::waitUntil(
            [&] {
                const OverlayController* overlay = m_coordinator->overlay();
                return overlay && overlay->state() == OverlayState::visible && !m_coordinator->selection().isHandling();
            },
            10000, 5);
    }

    ServiceThread m_service;
    QTemporaryDir m_home;
    UserDefaults m_defaults;
    test::InMemorySecretStore m_secrets;
    std::unique_ptr<Coordinator> m_coordinator;
    std::unique_ptr<test::x11::RealApp> m_editor;
    PaintWatch m_paints;
    QNetworkAccessManager m_network;
    QString m_translateID;
    int m_finished = 0;
    double m_lastRunMs = 0;
    const char* m_failure = nullptr;
};

void BM_LastEventWrittenToPanelPainted(benchmark::State& state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X display (run under scripts/with-desktop)");
        return;
    }
    Road road;
    if (road.failure()) {
        state.SkipWithError(road.failure());
        return;
    }
    const int pauseMs = int(state.range(0));
    // One run first: connections and fonts warm, as in a running application.
    if (!road.translate(-1, pauseMs)) {
        state.SkipWithError("the translation did not reach the panel");
        return;
    }
    std::vector<double> latencies;
    std::vector<double> reports;
    std::vector<double> toWindowPaint;
    std::vector<double> windowToText;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            const std::optional<Road::Sample> sample = road.translate(i, pauseMs);
            if (!sample) {
                state.SkipWithError("the translation did not reach the panel");
                break;
            }
            latencies.push_back(sample->textPainted);
            // The parts, where the words were painted after the report (a
            // streamed update may paint them first).
            if (sample->reported <= sample->textPainted && sample->windowPainted >= 0) {
                reports.push_back(sample->reported);
                toWindowPaint.push_back(sample->windowPainted - sample->reported);
                windowToText.push_back(sample->textPainted - sample->windowPainted);
            }
        }
    }
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = percentile(latencies, 1);
    state.counters["samples"] = double(latencies.size());
    // Where the time goes: the answer through the socket, the event parser and
    // the engine to the run's report; the report (records, the panel's layout)
    // to the first paint of the overlay; and that paint to the words.
    state.counters["to_report_median_ms"] = percentile(reports, 0.5);
    state.counters["report_to_paint_median_ms"] = percentile(toWindowPaint, 0.5);
    state.counters["paint_to_text_median_ms"] = percentile(windowToText, 0.5);
    state.counters["paint_to_text_p99_ms"] = percentile(windowToText, 0.99);
}
BENCHMARK(BM_LastEventWrittenToPanelPainted)
    ->ArgName("pause")
    ->Arg(30)
    ->Arg(150)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A 1 MB answer streamed into the panel until its finished view is painted
// (opening at its beginning, the whole answer laid out on demand), beside the same
// stream received alone; run in turns so that both see the same machine.
void BM_MegabyteAnswerStreamed(benchmark::State& state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X display (run under scripts/with-desktop)");
        return;
    }
    Road road;
    if (road.failure()) {
        state.SkipWithError(road.failure());
        return;
    }
    const int pauseMs = int(state.range(0));
    constexpr int kRounds = 5;
    constexpr int kTimeoutMs = 600000;
    StallWatch stalls;
    std::vector<double> shown;
    std::vector<double> received;
    std::vector<double> ratios;
    std::vector<double> shownStalls;
    std::vector<double> receivedStalls;
    for (auto _ : state) {
        for (int round = -1; round < kRounds; ++round) {
            const QString last = QStringLiteral("全文完，第%1遍。").arg(round);
            const test::ScriptedReply reply = megabyteAnswer(last, pauseMs);

            stalls.start();
            auto start = SteadyClock::now();
            const bool alone = road.receiveAlone(reply, kTimeoutMs);
            const double receivedMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
            const double receivedStall = stalls.stop();

            stalls.start();
            const std::optional<Road::Sample> sample = road.translate(reply, last, kTimeoutMs, megabyteOpening);
            const double shownStall = stalls.stop();
            if (!alone || !sample) {
                state.SkipWithError(alone ? "the answer did not reach the panel" : "the stream was not received");
                return;
            }
            // The first round warms connections and fonts.
            if (round < 0) {
                continue;
            }
            shown.push_back(road.lastRunMs());
            received.push_back(receivedMs);
            ratios.push_back(road.lastRunMs() / receivedMs);
            shownStalls.push_back(shownStall);
            receivedStalls.push_back(receivedStall);
        }
    }
    state.counters["shown_median_ms"] = percentile(shown, 0.5);
    state.counters["received_median_ms"] = percentile(received, 0.5);
    state.counters["ratio_median"] = percentile(ratios, 0.5);
    state.counters["ratio_max"] = percentile(ratios, 1);
    state.counters["stall_max_ms"] = percentile(shownStalls, 1);
    state.counters["stall_median_ms"] = percentile(shownStalls, 0.5);
    state.counters["received_stall_max_ms"] = percentile(receivedStalls, 1);
}
BENCHMARK(BM_MegabyteAnswerStreamed)->ArgName("pause")->Arg(0)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
