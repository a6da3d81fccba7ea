// The rewrite engine's overhead after the model has finished: from the last
// streamed piece to the cleaned result handed to the caller. The model is a
// small event-stream server on 127.0.0.1 in this process; the answer comes in
// 50 pieces, all written at once except the last, which is written when the
// engine has shown the answer so far.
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

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace qelt;
using SteadyClock = std::chrono::steady_clock;

namespace {

QByteArray eventFor(const QString& content)
{
    const QJsonObject delta{{QStringLiteral("content"), content}};
    const QJsonObject choice{{QStringLiteral("delta"), delta}};
    const QJsonObject event{{QStringLiteral("choices"), QJsonArray{choice}}};
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
}

// Answers every chat request with the same stream; holds the last piece back
// until release() is called.
class StreamServer {
public:
    explicit StreamServer(const QStringList& pieces)
    {
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
            m_head += eventFor(pieces[i]);
        }
        m_tail = eventFor(pieces.last()) + "data: [DONE]\n\n";
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    const qsizetype end = m_request.indexOf("\r\n\r\n");
                    if (end < 0) {
                        return;
                    }
                    const qsizetype at = m_request.toLower().indexOf("content-length:");
                    const qsizetype length = at < 0 ? 0 : m_request.mid(at + 15, m_request.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                    if (m_request.size() < end + 4 + length) {
                        return;
                    }
                    m_request.clear();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
                    socket->write(m_head);
                    socket->flush();
                    m_socket = socket;
                });
            }
        });
    }

    QUrl baseURL() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(m_server.serverPort())); }

    // Writes the last piece and ends the stream; returns when it was written.
    SteadyClock::time_point release()
    {
        const auto now = SteadyClock::now();
        if (m_socket) {
            m_socket->write(m_tail);
            m_socket->flush();
            m_socket->disconnectFromHost();
            m_socket.clear();
        }
        return now;
    }

private:
    QTcpServer m_server;
    QByteArray m_request;
    QByteArray m_head;
    QByteArray m_tail;
    QPointer<QTcpSocket> m_socket;
};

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
    StreamServer server(pieces);
    RewriteEngine engine(RewriteEngine::Settings{
        ProviderConfig{QStringLiteral("custom"), QStringLiteral("Bench"), ProviderKind::openAICompatible,
                       server.baseURL(), QStringLiteral("m1")},
        QStringLiteral("sk-bench"), 1024});

    for (auto _ : state) {
        int deltas = 0;
        SteadyClock::time_point start;
        SteadyClock::time_point done;
        bool finished = false;
        bool released = false;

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
                state.SkipWithError(outcome.error().description().toStdString().c_str());
            }
        });
        QElapsedTimer guard;
        guard.start();
        while (!finished && guard.elapsed() < 10000) {
            if (!released && deltas == pieces.size() - 1) {
                released = true;
                const auto written = server.release();
                if (from == From::lastPieceWritten) {
                    start = written;
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        if (!finished) {
            state.SkipWithError("the run never finished");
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

BENCHMARK(BM_EngineLastPieceToResult)->Arg(200)->Arg(2000)->Arg(20000)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineAfterLastDelta)->Arg(200)->Arg(2000)->Arg(20000)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
