// The two HTTP providers against the loopback server: the exact request that
// reaches the server, the streamed answer in order, and every error reply.

#include "QeltLLM/AnthropicProvider.h"
#include "QeltLLM/LLMSession.h"
#include "QeltLLM/OpenAICompatProvider.h"
#include "QeltLLM/ProviderFactory.h"
#include "QeltLLM/ProviderPreset.h"
#include "QeltLLM/SSEParser.h"
#include "QeltLLM/SSEStreamer.h"

#include "common/TestEnvironment.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "QeltLLM/support/StreamHelpers.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace qelt;
using namespace qelt::test;

namespace
{

const CompletionRequest sampleRequest(
    QStringLiteral("model-x"), QStringLiteral("Be brief."), QStringLiteral("你好 world"), 1024, 0.2);

ProviderConfig configFor(const LoopbackServer& server, ProviderKind kind, const QString& path = "/v1")
{
    return ProviderConfig { QStringLiteral("ID"), QStringLiteral("Local"), kind, server.url(path),
        QStringLiteral("model-x") };
}

QByteArray openAIChunk(const QString& text)
{
    nlohmann::json chunk = { { "id", "c1" }, { "object", "chat.completion.chunk" },
        { "choices", { { { "index", 0 }, { "delta", { { "content", text.toStdString() } } } } } } };
    return QByteArray::fromStdString(chunk.dump());
}

QByteArray anthropicEvent(const char* type, const QString& text = QString())
{
    nlohmann::json event = { { "type", type } };
    if (QByteArray(type) == "content_block_delta") {
        event["index"] = 0;
        event["delta"] = { { "type", "text_delta" }, { "text", text.toStdString() } };
    }
    return QByteArray::fromStdString(event.dump());
}

// An OpenAI-style stream of the pieces, CR LF line ends, with the noise real
// servers send between events.
QByteArray openAIStream(const QStringList& pieces, const QByteArray& done = "data: [DONE]\r\n\r\n")
{
    QByteArray body = ": keep-alive comment\r\n\r\n";
    int id = 0;
    for (const QString& piece : pieces) {
        body += "id: " + QByteArray::number(++id) + "\r\nevent: message\r\ndata: " + openAIChunk(piece) + "\r\n\r\n";
    }
    return body + done;
}

QByteArray anthropicStream(const QStringList& pieces)
{
    QByteArray body = "event: message_start\ndata: " + anthropicEvent("message_start") + "\n\n";
    body += "event: ping\ndata: {\"type\": \"ping\"}\n\n";
    for (const QString& piece : pieces) {
        body += "event: content_block_delta\ndata: " + anthropicEvent("content_block_delta", piece) + "\n\n";
    }
    body += "event: message_stop\ndata: " + anthropicEvent("message_stop") + "\n\n";
    return body;
}

class ChatProviderTest : public ::testing::Test
{
protected:
    LoopbackServer server;
};

TEST_F(ChatProviderTest, OpenAICompatibleRequestReachesTheServerExactly)
{
    server.route("POST", "/v1/chat/completions", ScriptedReply::events(openAIStream({ "ok" })));
    OpenAICompatProvider provider(configFor(server, ProviderKind::openAICompatible, "/v1/"), "sk-test 1");
    const Collected result = collectNow(provider.complete(sampleRequest));
    ASSERT_FALSE(result.error) << result.error->userMessage().toStdString();

    const QList<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const RecordedRequest& request = requests.first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/chat/completions"); // the trailing slash gives no double slash
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-test 1");
    EXPECT_EQ(request.header("Accept"), "text/event-stream");
    EXPECT_FALSE(request.hasHeader("x-api-key"));
    EXPECT_FALSE(request.hasHeader("Cookie"));

    const auto body = nlohmann::json::parse(request.body.toStdString());
    const auto expected = nlohmann::json::parse(R"({
        "model": "model-x", "stream": true, "max_tokens": 1024, "temperature": 0.2,
        "messages": [{"role": "system", "content": "Be brief."}, {"role": "user", "content": "你好 world"}]
    })");
    EXPECT_EQ(body, expected);
    EXPECT_TRUE(body["max_tokens"].is_number_integer());
}

TEST_F(ChatProviderTest, AnthropicRequestReachesTheServerExactly)
{
    server.route("POST", "/v1/messages", ScriptedReply::events(anthropicStream({ "ok" })));
    AnthropicProvider provider(configFor(server, ProviderKind::anthropic), "ak-test");
    CompletionRequest request = sampleRequest;
    request.system.clear();
    const Collected result = collectNow(provider.complete(request));
    ASSERT_FALSE(result.error);

    const RecordedRequest recorded = server.requests().value(0);
    EXPECT_EQ(recorded.target, "/v1/messages");
    EXPECT_EQ(recorded.header("Content-Type"), "application/json");
    EXPECT_EQ(recorded.header("x-api-key"), "ak-test");
    EXPECT_EQ(recorded.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(recorded.header("Accept"), "text/event-stream");
    EXPECT_FALSE(recorded.hasHeader("Authorization"));
    const auto body = nlohmann::json::parse(recorded.body.toStdString());
    const auto expected = nlohmann::json::parse(R"({
        "model": "model-x", "stream": true, "max_tokens": 1024, "temperature": 0.2, "system": "",
        "messages": [{"role": "user", "content": "你好 world"}]
    })");
    EXPECT_EQ(body, expected);
}

TEST_F(ChatProviderTest, RefusalsComeBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        ProviderKind kind;
        QUrl base;
        QString key;
        CompletionRequest request;
        LLMError expected;
    };
    CompletionRequest notANumber = sampleRequest;
    notANumber.temperature = std::numeric_limits<double>::quiet_NaN();
    const LLMError noHost = LLMError::network(QStringLiteral("Base URL 里没有主机名，请填写完整的地址"));
    const LLMError noBody = LLMError::decoding(QStringLiteral("请求体构造失败"));
    const QList<Case> cases = {
        { "empty key", ProviderKind::openAICompatible, server.url("/v1"), "", sampleRequest,
            LLMError::notConfigured() },
        { "empty key", ProviderKind::anthropic, server.url("/v1"), "", sampleRequest, LLMError::notConfigured() },
        // The free endpoint's default address: a key must never go to a host
        // named after the path.
        { "custom preset", ProviderKind::openAICompatible, ProviderPreset::preset("custom")->config.baseURL, "sk",
            sampleRequest, noHost },
        { "no host", ProviderKind::anthropic, QUrl("https://"), "sk", sampleRequest, noHost },
        { "file address", ProviderKind::openAICompatible, QUrl("file:///tmp/v1"), "sk", sampleRequest, noHost },
        { "temperature not a number", ProviderKind::openAICompatible, server.url("/v1"), "sk", notANumber, noBody },
        { "line break inside the key", ProviderKind::openAICompatible, server.url("/v1"), "sk\r\nX-Evil: 1",
            sampleRequest, noBody },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProviderConfig config { "id", "name", c.kind, c.base, "m" };
        auto provider = ProviderFactory::make(config, c.key);
        const Collected result = collectNow(provider->complete(c.request));
        ASSERT_TRUE(result.error);
        EXPECT_EQ(*result.error, c.expected) << result.error->userMessage().toStdString();
        EXPECT_FALSE(result.error->userMessage().contains(QStringLiteral("sk\r")));
    }
    spin(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ChatProviderTest, AKeyOfBlanksIsSentUnchanged)
{
    server.route("POST", "/v1/chat/completions", ScriptedReply::events(openAIStream({})));
    OpenAICompatProvider provider(configFor(server, ProviderKind::openAICompatible), "   ");
    collectNow(provider.complete(sampleRequest));
    ASSERT_EQ(server.requests().size(), 1);
    // The header value's blanks are trimmed on the wire by HTTP itself; the
    // request was sent rather than refused.
    EXPECT_TRUE(server.requests().first().header("Authorization").startsWith("Bearer"));
}

struct StreamCase {
    const char* name;
    QByteArray body;
    int pieceSize; // bytes per write, 0 = all at once
    QStringList expected;
};

TEST_F(ChatProviderTest, OpenAIStreamsArriveInOrderHoweverTheBytesAreCut)
{
    const QStringList pieces = { "Hello", ", ", "世界", " 👋🏽", "!" };
    const QList<StreamCase> cases = {
        { "at once", openAIStream(pieces), 0, pieces },
        { "one byte at a time (lines and UTF-8 cut)", openAIStream(pieces), 1, pieces },
        { "seven bytes at a time", openAIStream(pieces), 7, pieces },
        { "done marker without blank", openAIStream(pieces, "data:[DONE]\n"), 5, pieces },
        { "lines after the done marker are never read",
            openAIStream({ "a" }, "data: [DONE]\n\ndata: " + openAIChunk("never") + "\n\n"), 0, { "a" } },
        { "two blanks before [DONE] is not the marker",
            openAIStream({ "a" }, "data:  [DONE]\n\ndata: " + openAIChunk("b") + "\n\ndata: [DONE]\n"), 0,
            { "a", "b" } },
        { "garbage, bad JSON, empty and null content are skipped",
            "garbage line\n data: " + openAIChunk("indented") + "\nDATA: " + openAIChunk("caps")
                + "\ndata: {not json\ndata: {\"choices\":[]}\ndata: {\"choices\":[{\"delta\":{\"content\":null}}]}\n"
                  "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}\ndata: {\"choices\":[{}]}\n"
                  "retry: 100\ndata: "
                + openAIChunk("kept") + "\n\ndata: [DONE]\n",
            3, { "kept" } },
        { "invalid UTF-8 inside a piece becomes U+FFFD",
            "data: {\"choices\":[{\"delta\":{\"content\":\"a\xff\xfe"
            "b\"}}]}\ndata: [DONE]\n",
            1, { QString("a\uFFFD\uFFFDb") } },
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("POST", "/v1/chat/completions", ScriptedReply::events(c.body, c.pieceSize, c.pieceSize ? 1 : 0));
        OpenAICompatProvider provider(configFor(server, ProviderKind::openAICompatible), "sk");
        const Collected result = collectNow(provider.complete(sampleRequest));
        EXPECT_FALSE(result.error) << result.error->userMessage().toStdString();
        EXPECT_EQ(result.pieces, c.expected);
    }
}

// A stream collected by a consumer that takes `work` with every piece it is
// told of, beside a timer counting the event loop's passes: what was collected
// and the pass each notice came on.
struct PacedCollection {
    Collected result;
    QList<int> passAtNotices;
};
PacedCollection collectCountingPasses(std::unique_ptr<CompletionStream> stream, std::chrono::milliseconds work)
{
    int passes = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&passes] { ++passes; });
    ticker.start();
    PacedCollection paced;
    QObject::connect(stream.get(), &CompletionStream::progressed, [&] {
        paced.passAtNotices.append(passes);
        std::this_thread::sleep_for(work);
    });
    paced.result = collectNow(std::move(stream));
    return paced;
}

// A long answer that arrives at once is handed over a slice at a time: the
// event loop is served between the slices, and every piece comes, in order,
// before the end.
TEST_F(ChatProviderTest, AnAnswerThatArrivesAtOnceIsHandledInSlices)
{
    QStringList pieces;
    for (int i = 0; i < 200; ++i) {
        pieces.append(QStringLiteral("p%1 ").arg(i));
    }
    struct Case {
        const char* name;
        QByteArray done;
        bool cutOff;
    };
    const Case cases[] = {
        { "ended by the marker", "data: [DONE]\n\n", false },
        { "cut off without it", "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("POST", "/v1/chat/completions", ScriptedReply::events(openAIStream(pieces, c.done), 0, 0));
        OpenAICompatProvider provider(configFor(server, ProviderKind::openAICompatible), "sk");
        // A consumer that takes its time with every piece.
        const PacedCollection paced
            = collectCountingPasses(provider.complete(sampleRequest), std::chrono::milliseconds(1));
        const Collected& result = paced.result;
        const QList<int>& ticksAtPieces = paced.passAtNotices;
        EXPECT_EQ(result.pieces, pieces);
        EXPECT_EQ(result.error.has_value(), c.cutOff);
        // The pieces came over many passes of the event loop, not in one.
        EXPECT_GE(QSet<int>(ticksAtPieces.begin(), ticksAtPieces.end()).size(), 10);
    }
}

// The end of an answer sets off its consumer's work on the whole answer: after
// a pass of the event loop that has worked a while on the last pieces, it
// comes on a later pass, so that the two are not done in one stretch.
TEST_F(ChatProviderTest, TheEndComesOnAPassOfItsOwnAfterALongPass)
{
    QStringList pieces;
    for (int i = 0; i < 40; ++i) {
        pieces.append(QStringLiteral("p%1 ").arg(i));
    }
    server.route("POST", "/v1/chat/completions", ScriptedReply::events(openAIStream(pieces), 0, 0));
    OpenAICompatProvider provider(configFor(server, ProviderKind::openAICompatible), "sk");
    // Every piece takes the consumer longer than a short pass lasts.
    const PacedCollection paced = collectCountingPasses(provider.complete(sampleRequest), std::chrono::milliseconds(3));
    const Collected& result = paced.result;
    const QList<int>& ticksAtProgress = paced.passAtNotices;
    EXPECT_EQ(result.pieces, pieces);
    EXPECT_FALSE(result.error);
    ASSERT_EQ(ticksAtProgress.size(), pieces.size() + 1);
    EXPECT_GT(ticksAtProgress.last(), ticksAtProgress[pieces.size() - 1]);
}

TEST_F(ChatProviderTest, ATenMegabyteLineIsSkippedLikeAnyUnreadablePayload)
{
    QByteArray body = "data: {\"choices\":[{\"delta\":{\"content\":\"" + QByteArray(10 * 1024 * 1024, 'x');
    body += "\n" + openAIStream({ "after" });
    server.route("POST", "/v1/chat/completions", ScriptedReply::events(body, 256 * 1024, 1));
    OpenAICompatProvider provider(configFor(server, ProviderKind::openAICompatible), "sk");
    const Collected result = collectNow(provider.complete(sampleRequest));
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.pieces, QStringList { "after" });
}

TEST_F(ChatProviderTest, AnthropicStreamsSkipEventsWithoutTextAndEndAfterMessageStop)
{
    const QList<StreamCase> cases = {
        { "whole", anthropicStream({ "One", " two", " 三" }), 0, { "One", " two", " 三" } },
        { "cut into single bytes", anthropicStream({ "One", " two", " 三" }), 1, { "One", " two", " 三" } },
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("POST", "/v1/messages", ScriptedReply::events(c.body, c.pieceSize, c.pieceSize ? 1 : 0));
        AnthropicProvider provider(configFor(server, ProviderKind::anthropic), "ak");
        const Collected result = collectNow(provider.complete(sampleRequest));
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.pieces, c.expected);
    }
}

// A reply that stops before its end marker, or reports a failure halfway, must
// never pass for a whole answer: the pieces so far arrive, then the error,
// also those that arrived just before the connection broke and were still
// waiting to be handled.
TEST_F(ChatProviderTest, StreamsThatBreakOffOrFailMidwayEndWithAnError)
{
    const QByteArray stop = "event: message_stop\ndata: " + anthropicEvent("message_stop") + "\n\n";
    QByteArray anthropicCut = anthropicStream({ "前", "后" });
    anthropicCut.chop(stop.size());
    QByteArray anthropicFailing = anthropicStream({ "前", "后" });
    anthropicFailing.insert(anthropicFailing.indexOf(stop),
        "event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\","
        "\"message\":\"Overloaded\"}}\n\n");
    QByteArray anthropicNoMessage = anthropicStream({});
    anthropicNoMessage.insert(anthropicNoMessage.indexOf(stop),
        "event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"api_error\"}}\n\n");
    ScriptedReply chunkedCut = ScriptedReply::events(openAIStream({ "half" }, ""), 0);
    chunkedCut.framing = ScriptedReply::Framing::chunked;
    chunkedCut.breakOff = true;
    ScriptedReply lengthCut = ScriptedReply::events(openAIStream({ "half" }, ""), 0);
    lengthCut.framing = ScriptedReply::Framing::contentLength;
    lengthCut.breakOff = true;
    // A long answer broken off: its lines take the provider more than one
    // pass of the event loop, and the connection's end comes in meanwhile.
    QStringList longPieces;
    for (int i = 0; i < 3000; ++i) {
        longPieces.append(QStringLiteral("p%1 ").arg(i));
    }
    ScriptedReply longCut = ScriptedReply::events(openAIStream(longPieces, ""), 0);
    longCut.framing = ScriptedReply::Framing::contentLength;
    longCut.breakOff = true;
    ScriptedReply hangUp = ScriptedReply::events("");
    hangUp.hangUp = true;
    const QString cutOff = QStringLiteral("连接在回复结束前断开了");

    struct Case {
        const char* name;
        ProviderKind kind;
        ScriptedReply reply;
        QStringList pieces;
        LLMError expected;
    };
    const QList<Case> cases = {
        { "no [DONE], the connection ends", ProviderKind::openAICompatible,
            ScriptedReply::events(openAIStream({ "Hello", " wor" }, "")), { "Hello", " wor" },
            LLMError::network(cutOff) },
        { "chunked body broken off", ProviderKind::openAICompatible, chunkedCut, { "half" },
            LLMError::network(cutOff) },
        { "Content-Length body broken off", ProviderKind::openAICompatible, lengthCut, { "half" },
            LLMError::network(cutOff) },
        { "long Content-Length body broken off", ProviderKind::openAICompatible, longCut, longPieces,
            LLMError::network(cutOff) },
        { "connection closed before any reply", ProviderKind::openAICompatible, hangUp, {}, LLMError::network(cutOff) },
        { "error chunk with the service's code and message", ProviderKind::openAICompatible,
            ScriptedReply::events(openAIStream(
                { "Hel" }, "data: {\"error\":{\"message\":\"upstream went away\",\"code\":502}}\n\ndata: [DONE]\n\n")),
            { "Hel" }, LLMError::server(502, "upstream went away") },
        { "choice finished with error, message beside it", ProviderKind::openAICompatible,
            ScriptedReply::events(openAIStream({ "Hel" },
                "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"error\"}],"
                "\"error\":{\"message\":\"Provider returned error\"}}\n\ndata: [DONE]\n\n")),
            { "Hel" }, LLMError::server(0, "Provider returned error") },
        { "choice finished with error, nothing else said", ProviderKind::openAICompatible,
            ScriptedReply::events(openAIStream(
                { "Hel" }, "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"error\"}]}\n\ndata: [DONE]\n\n")),
            { "Hel" }, LLMError::server(0) },
        { "error chunk saying the quota is used up", ProviderKind::openAICompatible,
            ScriptedReply::events("data: {\"error\":{\"message\":\"You exceeded your current quota\","
                                  "\"type\":\"insufficient_quota\",\"code\":429}}\n\n"),
            {}, LLMError::server(429, "You exceeded your current quota") },
        { "200 with a web page instead of events", ProviderKind::openAICompatible,
            ScriptedReply::text(200, "text/html", "<html><body>gateway</body></html>\n"), {},
            LLMError::decoding(QStringLiteral("回复里没有模型的事件流，检查 Base URL")) },
        { "Anthropic without message_stop", ProviderKind::anthropic, ScriptedReply::events(anthropicCut),
            { "前", "后" }, LLMError::network(cutOff) },
        { "Anthropic error event", ProviderKind::anthropic, ScriptedReply::events(anthropicFailing), { "前", "后" },
            LLMError::server(0, "Overloaded") },
        { "Anthropic error event without a message", ProviderKind::anthropic, ScriptedReply::events(anthropicNoMessage),
            {}, LLMError::server(0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = c.kind == ProviderKind::anthropic ? "/v1/messages" : "/v1/chat/completions";
        server.route("POST", path, c.reply);
        auto provider = ProviderFactory::make(configFor(server, c.kind), "sk");
        const Collected result = collectNow(provider->complete(sampleRequest));
        EXPECT_EQ(result.pieces, c.pieces);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(*result.error, c.expected) << result.error->userMessage().toStdString();
    }
}

// An error in the middle of a stream that arrived with 200 shows the status
// the service sent with it, and no other: an Anthropic error type names a
// failure, not a status the reply had ("Overloaded" is no 529 answer).
TEST_F(ChatProviderTest, AMidStreamErrorShowsOnlyAStatusTheServiceSent)
{
    const auto anthropicFailing = [](const QByteArray& error) {
        QByteArray body = anthropicStream({ "前" });
        body.insert(body.indexOf("event: message_stop"),
            "event: error\ndata: {\"type\":\"error\",\"error\":" + error + "}\n\n");
        return body;
    };
    struct Case {
        const char* name;
        ProviderKind kind;
        QByteArray body;
        QString shown;
    };
    const Case cases[] = {
        { "overloaded", ProviderKind::anthropic,
            anthropicFailing(R"({"type":"overloaded_error","message":"Overloaded"})"),
            QStringLiteral("服务端出错：Overloaded") },
        { "api error without a message", ProviderKind::anthropic, anthropicFailing(R"({"type":"api_error"})"),
            QStringLiteral("服务端出错") },
        { "invalid request", ProviderKind::anthropic,
            anthropicFailing(R"({"type":"invalid_request_error","message":"bad input"})"),
            QStringLiteral("服务端出错：bad input") },
        { "rate limit keeps its own words", ProviderKind::anthropic,
            anthropicFailing(R"({"type":"rate_limit_error","message":"slow down"})"),
            QStringLiteral("被限流了，稍后重试") },
        { "a code the service sent is shown", ProviderKind::openAICompatible,
            openAIStream({ "Hel" }, "data: {\"error\":{\"message\":\"Overloaded\",\"code\":529}}\n\ndata: [DONE]\n\n"),
            QStringLiteral("服务端错误（529）：Overloaded") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = c.kind == ProviderKind::anthropic ? "/v1/messages" : "/v1/chat/completions";
        server.route("POST", path, ScriptedReply::events(c.body));
        auto provider = ProviderFactory::make(configFor(server, c.kind), "sk");
        const Collected result = collectNow(provider->complete(sampleRequest));
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->userMessage().toStdString(), c.shown.toStdString());
    }
}

TEST_F(ChatProviderTest, ChunkedRepliesAndSlowFirstBytesStream)
{
    ScriptedReply reply = ScriptedReply::events(openAIStream({ "slow", " but fine" }), 9, 2);
    reply.framing = ScriptedReply::Framing::chunked;
    reply.headDelayMs = 300;
    server.route("POST", "/v1/chat/completions", reply);
    OpenAICompatProvider provider(configFor(server, ProviderKind::openAICompatible), "sk");
    const Collected result = collectNow(provider.complete(sampleRequest));
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.text(), "slow but fine");
}

struct ErrorCase {
    const char* name;
    ScriptedReply reply;
    LLMError expected;
};

TEST_F(ChatProviderTest, ErrorRepliesMapToTheirErrors)
{
    const QByteArray longLine(5000, 'x');
    const QByteArray html = "<html>\n<head><title>502 Bad Gateway</title></head>\n<body>nginx</body>\n</html>\n";
    const QList<ErrorCase> cases = {
        { "401 with empty body", ScriptedReply::text(401, "text/plain", ""), LLMError::unauthorized(401) },
        { "403 with JSON error", ScriptedReply::json(403, R"({"error":{"message":"key revoked","type":"x"}})"),
            LLMError::unauthorized(403, "key revoked") },
        { "429 Retry-After 30", ScriptedReply::json(429, "{}").header("Retry-After", "30"),
            LLMError::rateLimited(30.0) },
        { "429 Retry-After 1.5", ScriptedReply::json(429, "{}").header("Retry-After", "1.5"),
            LLMError::rateLimited(1.5) },
        { "429 Retry-After HTTP date",
            ScriptedReply::json(429, "{}").header("Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"),
            LLMError::rateLimited() },
        // Blanks around a header value are not part of it in HTTP: " 30" arrives
        // as "30". (The value reader itself refuses a leading blank: LLMErrorTest.)
        { "429 Retry-After sent as \" 30\"", ScriptedReply::json(429, "{}").header("Retry-After", " 30"),
            LLMError::rateLimited(30.0) },
        { "429 Retry-After quoted", ScriptedReply::json(429, "{}").header("Retry-After", "\"30\""),
            LLMError::rateLimited() },
        { "500 JSON message", ScriptedReply::json(500, R"({"error":{"message":"boom"}})"),
            LLMError::server(500, "boom") },
        { "502 HTML page", ScriptedReply::text(502, "text/html", html),
            LLMError::server(502, QString::fromUtf8(html).remove('\n')) },
        { "500 one line of 5000 characters", ScriptedReply::text(500, "text/plain", longLine),
            LLMError::server(500, QString(600, 'x') + QChar(0x2026)) },
        { "404 HTML", ScriptedReply::text(404, "text/html", "<h1>Not Found</h1>"),
            LLMError::server(404, "<h1>Not Found</h1>") },
        { "400 array body", ScriptedReply::json(400, R"([{"message":"bad model"}])"),
            LLMError::server(400, "bad model") },
        // Waiting does not bring back a used-up quota: the server's words are
        // kept and the failure is not retried.
        { "429 quota used up",
            ScriptedReply::json(429,
                R"({"error":{"message":"You exceeded your current quota, please check your plan and billing details.",)"
                R"("type":"insufficient_quota","code":"insufficient_quota"}})"),
            LLMError::server(429, "You exceeded your current quota, please check your plan and billing details.") },
        { "429 account out of balance (Chinese)", ScriptedReply::json(429, R"({"error":{"message":"账户余额不足"}})"),
            LLMError::server(429, "账户余额不足") },
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("POST", "/v1/chat/completions", c.reply);
        OpenAICompatProvider provider(configFor(server, ProviderKind::openAICompatible), "sk-secret-key");
        const Collected result = collectNow(provider.complete(sampleRequest));
        ASSERT_TRUE(result.error);
        EXPECT_EQ(*result.error, c.expected) << result.error->userMessage().toStdString();
        EXPECT_TRUE(result.pieces.isEmpty());
        EXPECT_FALSE(result.error->userMessage().contains("sk-secret-key"));
        EXPECT_EQ(result.error->isRetriable(), c.expected.isRetriable());
    }
}

TEST_F(ChatProviderTest, RedirectsAreFollowedOnlyWithinTheSameOrigin)
{
    LoopbackServer elsewhere;
    elsewhere.route("POST", "/v1/chat/completions", ScriptedReply::events(openAIStream({ "leaked" })));
    ScriptedReply away = ScriptedReply::text(302, "text/plain", "moved");
    away.header("Location", elsewhere.url("/v1/chat/completions").toEncoded());
    server.route("POST", "/v1/chat/completions", away);
    OpenAICompatProvider provider(configFor(server, ProviderKind::openAICompatible), "sk-secret");
    Collected result = collectNow(provider.complete(sampleRequest));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), LLMError::Kind::server);
    EXPECT_EQ(result.error->status(), 302) << result.error->userMessage().toStdString();
    spin(50);
    EXPECT_TRUE(elsewhere.requests().isEmpty()); // the key stayed home

    ScriptedReply sameHost = ScriptedReply::text(307, "text/plain", "");
    sameHost.header("Location", "/v2/chat/completions");
    server.route("POST", "/v1/chat/completions", sameHost);
    server.route("POST", "/v2/chat/completions", ScriptedReply::events(openAIStream({ "moved", " fine" })));
    result = collectNow(provider.complete(sampleRequest));
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.text(), "moved fine");
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer sk-secret");
}

TEST_F(ChatProviderTest, BrokenTransfersAreNetworkFailures)
{
    // A 500 whose body breaks off: the transfer failure is reported, not the status.
    OpenAICompatProvider provider(configFor(server, ProviderKind::openAICompatible), "sk");
    ScriptedReply brokenError = ScriptedReply::text(500, "text/plain", "half");
    brokenError.breakOff = true;
    server.route("POST", "/v1/chat/completions", brokenError);
    Collected result = collectNow(provider.complete(sampleRequest));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), LLMError::Kind::network);

    // Nobody listening, and a secure connection to a server that speaks plain
    // HTTP: the user reads what went wrong in our words; Qt's follow only
    // where they say more (the reason the secure connection failed).
    // A server that answers a secure connection's greeting with plain text.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        while (QTcpSocket* socket = plain.nextPendingConnection()) {
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    const QUrl secure(QStringLiteral("https://127.0.0.1:%1/v1").arg(plain.serverPort()));
    struct Case {
        const char* name;
        QUrl url;
        QString head;
        bool whole; // the head is the whole message
    };
    const Case cases[] = {
        { "nobody listening", QUrl("http://127.0.0.1:1/v1"),
            QStringLiteral("网络不通：连接被拒绝，这个地址上没有服务在运行"), true },
        { "TLS to plain HTTP", secure, QStringLiteral("网络不通：安全连接（TLS）建立失败（"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAICompatProvider nowhere(ProviderConfig { "id", "n", ProviderKind::openAICompatible, c.url, "m" }, "sk");
        result = collectNow(nowhere.complete(sampleRequest));
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->kind(), LLMError::Kind::network);
        EXPECT_TRUE(result.error->isRetriable());
        EXPECT_TRUE(result.error->userMessage().startsWith(c.head)) << result.error->userMessage().toStdString();
        if (c.whole) {
            EXPECT_EQ(result.error->userMessage(), c.head);
        }
    }
}

TEST_F(ChatProviderTest, TheIdleAndTotalLimitsEndAStalledTransfer)
{
    ScriptedReply stalled = ScriptedReply::events("data: " + openAIChunk("first") + "\n");
    stalled.holdOpen = true;
    server.route("POST", "/v1/chat/completions", stalled);

    // The request's own time-out is the idle limit.
    LLMRequest request { server.url("/v1/chat/completions"), "POST", {}, "{}", std::chrono::milliseconds(300) };
    Collected result = collectNow(SSEStreamer::stream(request, &SSEParser::openAIEvent));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, LLMError::network(QStringLiteral("请求超时。")));
    EXPECT_EQ(result.pieces, QStringList { "first" });

    // The session's total limit holds even while bytes keep coming.
    ScriptedReply trickle = ScriptedReply::events(openAIStream({ "a", "b", "c", "d", "e", "f" }), 40, 80);
    server.route("POST", "/v1/chat/completions", trickle);
    const LLMSession::Limits saved = LLMSession::limits();
    LLMSession::setLimits({ saved.idle, std::chrono::milliseconds(250) });
    request.timeout = std::chrono::milliseconds(5000);
    result = collectNow(SSEStreamer::stream(request, &SSEParser::openAIEvent));
    LLMSession::setLimits(saved);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, LLMError::network(QStringLiteral("请求超时。")));
}

TEST_F(ChatProviderTest, CancellingTheConsumerStopsTheTransfer)
{
    QByteArray body;
    for (int i = 0; i < 50; ++i) {
        body += "data: " + openAIChunk(QString::number(i)) + "\n\n";
    }
    server.route("POST", "/v1/chat/completions", ScriptedReply::events(body, body.size() / 50, 20));
    OpenAICompatProvider provider(configFor(server, ProviderKind::openAICompatible), "sk");
    std::unique_ptr<CompletionStream> stream = provider.complete(sampleRequest);

    auto firstTwo = [](CompletionStream* s) -> QCoro::Task<QStringList> {
        QStringList got;
        while (got.size() < 2) {
            auto piece = co_await s->next();
            if (!piece) {
                break;
            }
            got.append(*piece);
        }
        co_return got;
    };
    EXPECT_EQ(awaitNow(firstTwo(stream.get())), (QStringList { "0", "1" }));

    // A consumer suspended in next() is woken by cancel() and sees the end.
    auto rest = [](CompletionStream* s) -> QCoro::Task<int> {
        int more = 0;
        while (co_await s->next()) {
            ++more;
        }
        co_return more;
    };
    QCoro::Task<int> pending = rest(stream.get());
    stream->cancel();
    const int more = awaitNow(std::move(pending));
    EXPECT_LE(more, 1);
    EXPECT_EQ(stream->error(), LLMError::cancelled());
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));

    // Dropping a stream that was never read aborts its transfer too.
    server.route("POST", "/v1/chat/completions", ScriptedReply::events(body, body.size() / 50, 20));
    auto dropped = provider.complete(sampleRequest);
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 1; }));
    dropped.reset();
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
}

TEST_F(ChatProviderTest, ConnectionTestNeedsAPieceOrTheEndMarker)
{
    struct Case {
        const char* name;
        ProviderKind kind;
        ScriptedReply reply;
        std::optional<LLMError::Kind> failure;
    };
    const QList<Case> cases = {
        { "first piece", ProviderKind::openAICompatible, ScriptedReply::events(openAIStream({ "p" })), std::nullopt },
        { "only the end marker", ProviderKind::openAICompatible, ScriptedReply::events("data: [DONE]\n\n"),
            std::nullopt },
        { "Anthropic message without text", ProviderKind::anthropic, ScriptedReply::events(anthropicStream({})),
            std::nullopt },
        // A wrong base address that serves a web page with 200: no event at all.
        { "HTML page with 200", ProviderKind::openAICompatible,
            ScriptedReply::text(200, "text/html", "<!doctype html><html><body>Welcome</body></html>"),
            LLMError::Kind::decoding },
        { "empty 200", ProviderKind::anthropic, ScriptedReply::events(""), LLMError::Kind::decoding },
        { "401", ProviderKind::openAICompatible, ScriptedReply::json(401, "{}"), LLMError::Kind::unauthorized },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = c.kind == ProviderKind::anthropic ? "/v1/messages" : "/v1/chat/completions";
        server.route("POST", path, c.reply);
        server.clearRequests();
        auto provider = ProviderFactory::make(configFor(server, c.kind), "sk");
        const std::expected<void, LLMError> outcome = awaitNow(provider->testConnection());
        if (c.failure) {
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(outcome.error().kind(), *c.failure);
        } else {
            EXPECT_TRUE(outcome.has_value()) << outcome.error().userMessage().toStdString();
        }
        const auto body = nlohmann::json::parse(server.requests().value(0).body.toStdString());
        EXPECT_EQ(body["max_tokens"], 1);
        EXPECT_EQ(body["temperature"], 0);
    }
}

TEST_F(ChatProviderTest, CompleteAndCleanCollectsAndCleansTheAnswer)
{
    server.route("POST", "/v1/chat/completions", ScriptedReply::events(openAIStream({ "```\n", "Clean me", "\n```" })));
    OpenAICompatProvider provider(configFor(server, ProviderKind::openAICompatible), "sk");
    const auto answer = awaitNow(provider.completeAndClean(sampleRequest));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "Clean me");

    server.route("POST", "/v1/chat/completions", ScriptedReply::json(500, R"({"message":"down"})"));
    const auto failed = awaitNow(provider.completeAndClean(sampleRequest));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), LLMError::server(500, "down"));
}

} // namespace
