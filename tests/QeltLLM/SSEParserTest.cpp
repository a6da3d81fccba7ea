#include "QeltLLM/SSEParser.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

TEST(SSEParserTest, PayloadOfALine)
{
    struct Case {
        QString line;
        std::optional<QString> payload;
    };
    const QList<Case> cases = {
        { "data: hello", "hello" },
        { "data:hello", "hello" },
        { "data:  two blanks", " two blanks" },
        { "data:", "" },
        { "data: ", "" },
        { "data: [DONE]", "[DONE]" },
        { "data: x \t", "x \t" }, // nothing else is trimmed
        { " data: indented", std::nullopt },
        { "DATA: caps", std::nullopt },
        { "event: message", std::nullopt },
        { "id: 7", std::nullopt },
        { "retry: 100", std::nullopt },
        { ": comment", std::nullopt },
        { "dat", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(SSEParser::payload(c.line), c.payload);
    }
    EXPECT_EQ(SSEParser::doneMarker, "[DONE]");
}

TEST(SSEParserTest, OpenAIChunks)
{
    struct Case {
        const char* payload;
        std::optional<QString> piece;
    };
    const QList<Case> cases = {
        { R"({"choices":[{"delta":{"content":"Hi"}}]})", "Hi" }, { R"({"choices":[{"delta":{"content":""}}]})", "" },
        { R"({"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})", "a" },
        { R"({"choices":[{"delta":{"role":"assistant"}}]})", std::nullopt },
        { R"({"choices":[{"delta":{"content":null}}]})", std::nullopt },
        { R"({"choices":[{"delta":{"content":5}}]})", std::nullopt },
        { R"({"choices":[{"delta":"text"}]})", std::nullopt }, { R"({"choices":[{}]})", std::nullopt },
        { R"({"choices":[]})", std::nullopt }, { R"({"choices":["x"]})", std::nullopt },
        { R"({"choices":{}})", std::nullopt }, { R"([{"choices":[{"delta":{"content":"x"}}]}])", std::nullopt },
        { R"("string")", std::nullopt }, { "[DONE]", std::nullopt }, { "{broken", std::nullopt }, { "", std::nullopt },
        { R"({"choices":[{"delta":{"content":"\ud800"}}]})", std::nullopt }, // lone surrogate escape
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(SSEParser::openAIDelta(QString::fromUtf8(c.payload)), c.piece);
    }
}

TEST(SSEParserTest, AnthropicEvents)
{
    struct Case {
        const char* payload;
        std::optional<QString> piece;
        bool stop;
    };
    const QList<Case> cases = {
        { R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"你好"}})", "你好", false },
        { R"({"type":"content_block_delta","delta":{"text":""}})", "", false },
        { R"({"type":"content_block_delta","delta":{"partial_json":"{"}})", std::nullopt, false },
        { R"({"type":"content_block_delta","delta":"x"})", std::nullopt, false },
        { R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", std::nullopt, false },
        { R"({"type":"message_start","message":{}})", std::nullopt, false },
        { R"({"type":"message_stop"})", std::nullopt, true },
        { R"({"delta":{"text":"no type"}})", std::nullopt, false },
        { R"({"type":5})", std::nullopt, false },
        { "not json", std::nullopt, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(SSEParser::anthropicDelta(QString::fromUtf8(c.payload)), c.piece);
        EXPECT_EQ(SSEParser::isAnthropicMessageStop(QString::fromUtf8(c.payload)), c.stop);
    }
}

TEST(SSEParserTest, OneReadingOfAnEventGivesItsTextItsEndAndItsFailureTogether)
{
    struct Case {
        const char* dialect;
        const char* payload;
        std::optional<QString> text;
        bool ends;
        std::optional<LLMError> error;
    };
    const LLMError overloaded = LLMError::server(529, QStringLiteral("Overloaded"));
    const QList<Case> cases = {
        { "openai", R"({"choices":[{"delta":{"content":"Hi"}}]})", "Hi", false, std::nullopt },
        // A chunk that carries text and an error gives both: the stream fails
        // on the error and the text is never shown.
        { "openai", R"({"choices":[{"delta":{"content":"Hi"}}],"error":{"message":"Overloaded","code":529}})", "Hi",
            false, overloaded },
        { "openai", R"({"choices":[{"delta":{"content":"Hi"},"finish_reason":"error"}],"error":"Overloaded"})", "Hi",
            false, LLMError::server(0, QStringLiteral("Overloaded")) },
        { "openai", R"({"choices":[{"delta":{},"finish_reason":"stop"}]})", std::nullopt, false, std::nullopt },
        { "openai", R"({"type":"message_stop"})", std::nullopt, false, std::nullopt },
        { "openai", "{broken", std::nullopt, false, std::nullopt },
        { "anthropic", R"({"type":"content_block_delta","delta":{"text":"你好"}})", "你好", false, std::nullopt },
        { "anthropic", R"({"type":"message_stop"})", std::nullopt, true, std::nullopt },
        // An error event comes inside a reply that arrived with 200: its type
        // says what failed, but no status was sent, and none is shown.
        { "anthropic", R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", std::nullopt,
            false, LLMError::server(0, QStringLiteral("Overloaded")) },
        { "anthropic", R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})", std::nullopt, false,
            std::nullopt },
        { "anthropic", R"({"choices":[{"delta":{"content":"Hi"}}]})", std::nullopt, false, std::nullopt },
        { "anthropic", "", std::nullopt, false, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const QString payload = QString::fromUtf8(c.payload);
        const bool openAI = QByteArray(c.dialect) == "openai";
        const SSEParser::Event event = openAI ? SSEParser::openAIEvent(payload) : SSEParser::anthropicEvent(payload);
        EXPECT_EQ(event.text, c.text);
        EXPECT_EQ(event.endsMessage, c.ends);
        EXPECT_EQ(event.error, c.error);
        EXPECT_EQ(openAI ? SSEParser::openAIStreamError(payload) : SSEParser::anthropicStreamError(payload), c.error);
    }
}

QStringList readInChunks(const QByteArray& bytes, const QList<qsizetype>& cuts)
{
    SSELineReader reader;
    QStringList lines;
    qsizetype at = 0;
    for (qsizetype cut : cuts) {
        reader.feed(QByteArrayView(bytes).sliced(at, cut - at), lines);
        at = cut;
    }
    reader.feed(QByteArrayView(bytes).sliced(at), lines);
    reader.finish(lines);
    return lines;
}

TEST(SSEParserTest, LinesAreTheSameWhereverTheBytesAreCut)
{
    // CR LF, lone CR, lone LF, blank lines, multi-byte UTF-8 and a last line
    // without a break.
    const QByteArray bytes = "event: a\r\ndata: 中文\r\n\r\ndata: x\rdata: 👋🏽\n\n\n:c\r\ndata: tail";
    const QStringList expected = { "event: a", "data: 中文", "data: x", "data: 👋🏽", ":c", "data: tail" };
    EXPECT_EQ(readInChunks(bytes, {}), expected);
    for (qsizetype cut = 1; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(readInChunks(bytes, { cut }), expected);
    }
    QList<qsizetype> everyByte;
    for (qsizetype cut = 1; cut < bytes.size(); ++cut) {
        everyByte.append(cut);
    }
    EXPECT_EQ(readInChunks(bytes, everyByte), expected);
}

TEST(SSEParserTest, MalformedBytesNeverBreakTheReader)
{
    // Invalid UTF-8 becomes U+FFFD, one replacement per bad byte.
    EXPECT_EQ(readInChunks("data: a\xff"
                           "b\n",
                  { 7 }),
        QStringList { QString("data: a\uFFFDb") });
    // A sequence cut by the end of the body.
    EXPECT_TRUE(readInChunks("data: \xe4\xb8", {}).value(0).startsWith(QString("data: \uFFFD")));
    // NUL bytes are text like any other.
    EXPECT_EQ(readInChunks(QByteArray("data: a\0b\n", 10), {}).value(0).size(), 9);

    // A 10 MB line, fed 64 KB at a time: one line, and its payload is not an event.
    const QByteArray huge = "data: " + QByteArray(10 * 1024 * 1024, '[');
    SSELineReader reader;
    QStringList lines;
    for (qsizetype at = 0; at < huge.size(); at += 65536) {
        reader.feed(QByteArrayView(huge).sliced(at, std::min<qsizetype>(65536, huge.size() - at)), lines);
    }
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(reader.pendingBytes(), huge.size());
    reader.feed("\n", lines);
    ASSERT_EQ(lines.size(), 1);
    const auto payload = SSEParser::payload(lines.first());
    ASSERT_TRUE(payload);
    EXPECT_FALSE(SSEParser::openAIDelta(*payload));
    EXPECT_FALSE(SSEParser::anthropicDelta(*payload));
    EXPECT_EQ(reader.pendingBytes(), 0);
}

} // namespace
