// Event-stream speed: how fast the parser gets through a 1 MB reply however
// its bytes are cut, and, on loopback, how long one event line takes from the
// server's write to the piece the provider hands out.

#include "QeltLLM/OpenAICompatProvider.h"
#include "QeltLLM/SSEParser.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <vector>

using namespace qelt;

namespace
{

QByteArray openAIEvent(int index)
{
    return "data: {\"id\":\"chatcmpl-1\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,\"delta\":"
           "{\"content\":\"piece "
        + QByteArray::number(index) + " 你好\"}}]}\n\n";
}

const QByteArray& megabyteStream()
{
    static const QByteArray stream = [] {
        QByteArray body;
        for (int i = 0; body.size() < 1024 * 1024; ++i) {
            body += openAIEvent(i);
        }
        return body + "data: [DONE]\n\n";
    }();
    return stream;
}

// Lines, payloads and chunk decoding: everything the streaming layer does to a
// reply's bytes.
void BM_EventStreamParsing(benchmark::State& state)
{
    const QByteArray& stream = megabyteStream();
    const qsizetype chunk = state.range(0);
    qint64 pieces = 0;
    for (auto _ : state) {
        SSELineReader reader;
        QStringList lines;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            reader.feed(QByteArrayView(stream).sliced(at, std::min(chunk, stream.size() - at)), lines);
            for (const QString& line : lines) {
                if (auto payload = SSEParser::payload(line); payload && *payload != SSEParser::doneMarker) {
                    if (auto piece = SSEParser::openAIDelta(*payload)) {
                        ++pieces;
                        benchmark::DoNotOptimize(piece);
                    }
                }
            }
            lines.clear();
        }
        reader.finish(lines);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["pieces"] = benchmark::Counter(static_cast<double>(pieces), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EventStreamParsing)->Arg(1)->Arg(100)->Arg(16 * 1024)->Unit(benchmark::kMillisecond);

constexpr int latencyPieces = 1000;

// A server on its own thread that writes one event line whenever asked and
// notes the instant of each write.
class PacedServer
{
public:
    PacedServer()
    {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_context, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }
    ~PacedServer()
    {
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                delete m_server;
                delete m_context;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const
    {
        return m_port;
    }
    bool ready() const
    {
        return m_ready.load();
    }
    void writeEvent(int index)
    {
        QMetaObject::invokeMethod(m_context, [this, index] {
            m_written[static_cast<std::size_t>(index)] = std::chrono::steady_clock::now().time_since_epoch().count();
            m_socket->write(openAIEvent(index));
            m_socket->flush();
        });
    }
    void finish()
    {
        QMetaObject::invokeMethod(m_context, [this] {
            m_socket->write("data: [DONE]\n\n");
            m_socket->disconnectFromHost();
        });
    }
    std::chrono::steady_clock::rep writtenAt(int index) const
    {
        return m_written[static_cast<std::size_t>(index)];
    }

private:
    void listen()
    {
        m_server = new QTcpServer;
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
        QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
            m_socket = m_server->nextPendingConnection();
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket, [this] {
                m_request += m_socket->readAll();
                const qsizetype headEnd = m_request.indexOf("\r\n\r\n");
                const qsizetype lengthAt = m_request.indexOf("Content-Length: ");
                if (headEnd < 0 || lengthAt < 0 || m_ready.load()) {
                    return;
                }
                const qsizetype length
                    = m_request.mid(lengthAt + 16, m_request.indexOf('\r', lengthAt) - lengthAt - 16).toLongLong();
                if (m_request.size() < headEnd + 4 + length) {
                    return;
                }
                m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
                m_socket->flush();
                m_ready = true;
            });
        });
    }

    QThread m_thread;
    QObject* m_context = nullptr;
    QTcpServer* m_server = nullptr;
    QTcpSocket* m_socket = nullptr;
    QByteArray m_request;
    quint16 m_port = 0;
    std::atomic<bool> m_ready { false };
    std::array<std::atomic<std::chrono::steady_clock::rep>, latencyPieces> m_written {};
};

QCoro::Task<std::vector<double>> pacedStream(PacedServer& server, CompletionStream& stream)
{
    std::vector<double> micros;
    micros.reserve(latencyPieces);
    while (!server.ready()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    for (int i = 0; i < latencyPieces; ++i) {
        server.writeEvent(i);
        const std::optional<QString> piece = co_await stream.next();
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        if (!piece) {
            break;
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::duration(now - server.writtenAt(i)))
                .count());
    }
    server.finish();
    while (co_await stream.next()) { }
    co_return micros;
}

void BM_LoopbackPieceLatency(benchmark::State& state)
{
    std::vector<double> all;
    for (auto _ : state) {
        PacedServer server;
        const ProviderConfig config { "bench", "bench", ProviderKind::openAICompatible,
            QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(server.port())), "m" };
        OpenAICompatProvider provider(config, "bench-key");
        auto stream = provider.complete(CompletionRequest("m", "s", "u", 1024, 0.2));
        std::vector<double> micros = QCoro::waitFor(pacedStream(server, *stream));
        all.insert(all.end(), micros.begin(), micros.end());
    }
    std::sort(all.begin(), all.end());
    auto at = [&](double q) { return all.empty() ? 0.0 : all[static_cast<std::size_t>(q * (all.size() - 1))]; };
    state.counters["pieces"] = static_cast<double>(all.size());
    state.counters["median_us"] = at(0.5);
    state.counters["p90_us"] = at(0.9);
    state.counters["p99_us"] = at(0.99);
}
BENCHMARK(BM_LoopbackPieceLatency)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
