// The rewrite engine's overhead after the model has finished: from the last
// streamed piece to the cleaned result handed to the caller. The model is the
// tests' loopback event-stream server on 127.0.0.1 in this process; the answer
// comes in 50 pieces, all written at once except the last, which follows a
// pause long enough for the engine to have shown the answer so far (checked
// when the last piece is written: a run that had not caught up is repeated).
//
//   BM_EngineLastPieceToResult   — from writing the last piece (and the end of
//     the stream) to the result: loopback, event parsing, the last re-clean for
//     the streaming display, the final clean and the delivery.
//   BM_EngineAfterLastDelta      — from the return of the last streaming
//     callback to the result: what the engine itself adds once the answer is
//     complete.

#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltPlatform/engine/RewriteEngine.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/sim/SimDesktop.h"

#include "QeltLLM/support/ChatEvents.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "common/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using namespace qelt;
using SteadyClock = std::chrono::steady_clock;

namespace
{

// Usually long enough for the engine to show all the other pieces of the
// longest answer.
constexpr int lastPiecePauseMs = 10;

// The answer as an event stream: every piece but the last at once, then the
// last one with the end of the stream.
test::ScriptedReply answerReply(const QStringList& pieces)
{
    test::ScriptedReply reply = test::ScriptedReply::events(QByteArray());
    reply.pieces.clear();
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        reply.pieces.append({ test::chatEvent(pieces[i]), 0 });
    }
    reply.pieces.append({ test::chatEvent(pieces.last()) + "data: [DONE]\n\n", lastPiecePauseMs });
    return reply;
}

QStringList answerPieces(qsizetype characters)
{
    const QString sentence = QStringLiteral("Could you please review the draft before the meeting tomorrow? ");
    QString answer = QStringLiteral("\"");
    while (answer.size() < characters) {
        answer += sentence;
    }
    answer.truncate(characters);
    answer += QStringLiteral("\"");
    QStringList pieces;
    const qsizetype size = std::max<qsizetype>(1, answer.size() / 50);
    for (qsizetype at = 0; at < answer.size(); at += size) {
        pieces.append(answer.mid(at, size));
    }
    return pieces;
}

enum class From { lastPieceWritten, lastDeltaReturned };

void runEngineBench(benchmark::State& state, From from)
{
    os::ScopedPlatform scoped(std::make_shared<os::sim::SimDesktop>());
    const QStringList pieces = answerPieces(state.range(0));
    test::LoopbackServer server;
    server.route("POST", "/v1/chat/completions", answerReply(pieces));
    RewriteEngine engine(RewriteEngine::Settings {
        ProviderConfig { QStringLiteral("custom"), QStringLiteral("Bench"), ProviderKind::openAICompatible,
            server.url(QStringLiteral("/v1")), QStringLiteral("m1") },
        QStringLiteral("sk-bench"), 1024 });

    int deltas = 0;
    SteadyClock::time_point start;
    bool caughtUp = false;
    server.setPieceWrittenHook([&](int index) {
        if (index + 1 == pieces.size()) {
            caughtUp = deltas == pieces.size() - 1;
            if (from == From::lastPieceWritten) {
                start = SteadyClock::now();
            }
        }
    });

    // One rewrite; false when it failed (the benchmark is then over).
    SteadyClock::time_point done;
    auto runOnce = [&] {
        deltas = 0;
        caughtUp = false;
        bool finished = false;
        std::string failure;

        RewriteEngine::Request request;
        request.task = RewriteTask::rewrite(RewriteProfileCatalog::fallback());
        request.source = RewriteEngine::Source::fromText(QStringLiteral("你明天上午能看一下草稿吗"));
        request.onDelta = [&](const QString&) {
            ++deltas;
            if (deltas == pieces.size() && from == From::lastDeltaReturned) {
                start = SteadyClock::now();
            }
        };
        engine.runExclusively(request, [&](auto outcome) {
            done = SteadyClock::now();
            finished = true;
            if (!outcome) {
                failure = outcome.error().description().toStdString();
            }
        });
        test::waitUntil([&] { return finished; }, 10000);
        server.clearRequests();
        if (!finished) {
            state.SkipWithError("the run never finished");
            return false;
        }
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return false;
        }
        return true;
    };

    for (auto _ : state) {
        // A run whose last piece came before the engine had shown the rest
        // would time the backlog too: such a run is repeated, not counted.
        int attempts = 0;
        bool ok = runOnce();
        while (ok && !caughtUp && ++attempts < 5) {
            ok = runOnce();
        }
        if (!ok) {
            break;
        }
        if (!caughtUp) {
            state.SkipWithError("the engine never caught up before the last piece came");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
    }
    state.SetLabel(QStringLiteral("%1 pieces").arg(pieces.size()).toStdString());
}

void BM_EngineLastPieceToResult(benchmark::State& state)
{
    runEngineBench(state, From::lastPieceWritten);
}

void BM_EngineAfterLastDelta(benchmark::State& state)
{
    runEngineBench(state, From::lastDeltaReturned);
}

} // namespace

BENCHMARK(BM_EngineLastPieceToResult)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(20000)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineAfterLastDelta)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(20000)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
