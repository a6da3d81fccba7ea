// The frames between qelt and its recognition helper: what one side writes
// the other reads back unchanged, and a frame that is cut short, too long,
// of the wrong kind or carries what its fields cannot hold is refused with
// the reason.

#include "QeltPlatform/capture/tesseract/RecognizerProtocol.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

using namespace qelt;
namespace protocol = qelt::RecognizerProtocol;

namespace
{

std::string u32(std::uint32_t value)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return bytes;
}

std::string text(std::string_view value)
{
    return u32(static_cast<std::uint32_t>(value.size())) + std::string(value);
}

std::string confidence(float value)
{
    return u32(std::bit_cast<std::uint32_t>(value));
}

// A frame's payload, its header checked.
std::string payloadOf(const std::string& frame, std::string_view kind, std::uint32_t limit)
{
    const auto length = protocol::payloadLength(frame.substr(0, protocol::headerBytes), kind, limit);
    EXPECT_TRUE(length.has_value()) << length.error();
    EXPECT_EQ(frame.size(), protocol::headerBytes + length.value_or(0));
    return frame.substr(protocol::headerBytes);
}

} // namespace

TEST(RecognizerProtocol, RequestsAndAnswersReadBackAsWritten)
{
    protocol::Request request;
    request.dataPath = "/usr/share/tesseract-ocr/5/tessdata";
    request.dataNames = "chi_sim+eng";
    request.width = 3;
    request.height = 2;
    request.resolution = 140;
    const std::string pixels = std::string("\x00\xFF\x10", 3) + std::string(15, '\x7F');
    request.rgb = pixels;
    const std::string requestFrame = protocol::encodeRequest(request);
    EXPECT_EQ(requestFrame.substr(0, 4), "QRQ1");
    const auto readRequest
        = protocol::decodeRequest(payloadOf(requestFrame, protocol::requestKind, protocol::maxRequestBytes));
    ASSERT_TRUE(readRequest.has_value()) << readRequest.error();
    EXPECT_EQ(*readRequest, request);

    const protocol::Answer answers[] = {
        { { { "请把 Q3 report 发给 Alice，谢谢。\n", 91.5f }, { "", 0.0f }, { "second line", 100.0f } }, {} },
        { {}, {} },
        { {}, "Tesseract could not start with chi_sim+eng" },
    };
    for (const protocol::Answer& answer : answers) {
        const std::string frame = protocol::encodeAnswer(answer);
        EXPECT_EQ(frame.substr(0, 4), "QRA1");
        const auto read = protocol::decodeAnswer(payloadOf(frame, protocol::answerKind, protocol::maxAnswerBytes));
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, answer);
    }
}

TEST(RecognizerProtocol, RefusesHeadersOfTheWrongKindOrOverTheLimit)
{
    struct Case {
        const char* name;
        std::string header;
        const char* reason;
    };
    const Case cases[] = {
        { "an answer where a request belongs", "QRA1" + u32(10), "not a frame of this conversation" },
        { "text", "Hello, w", "not a frame of this conversation" },
        { "cut short", "QRQ1" + u32(10).substr(0, 2), "not a frame of this conversation" },
        { "over the limit", "QRQ1" + u32(1001), "a frame of 1001 bytes, over the limit" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto length = protocol::payloadLength(c.header, protocol::requestKind, 1000);
        ASSERT_FALSE(length.has_value());
        EXPECT_EQ(length.error(), c.reason);
    }
    EXPECT_EQ(protocol::payloadLength("QRQ1" + u32(1000), protocol::requestKind, 1000), 1000u);
}

TEST(RecognizerProtocol, RefusesMalformedRequests)
{
    const std::string names = text("eng");
    const std::string path = text("/data");
    const std::string size = u32(2) + u32(1) + u32(70);
    const std::string pixels(6, '\xFF');
    struct Case {
        const char* name;
        std::string payload;
        const char* reason;
    };
    const Case cases[] = {
        { "empty", "", "a request cut short" },
        { "a path longer than its payload", u32(100) + "/data", "a request cut short" },
        { "no page size", path + names + u32(2), "a request cut short" },
        { "an empty data folder", text("") + names + size + pixels, "a request without a data folder" },
        { "a data folder with a NUL", text(std::string("/da\0ta", 6)) + names + size + pixels,
            "a request without a data folder" },
        { "data names that could name a path", path + text("../eng") + size + pixels,
            "a request with malformed data names" },
        { "empty data names", path + text("") + size + pixels, "a request with malformed data names" },
        { "a dangling plus", path + text("eng+") + size + pixels, "a request with malformed data names" },
        { "zero width", path + names + u32(0) + u32(1) + u32(70), "a request with a page size out of range" },
        { "a page wider than the limit", path + names + u32(1u << 16) + u32(1) + u32(70),
            "a request with a page size out of range" },
        { "a negative height", path + names + u32(2) + u32(0xFFFFFFFF) + u32(70),
            "a request with a page size out of range" },
        { "zero resolution", path + names + u32(2) + u32(1) + u32(0), "a request with a page size out of range" },
        { "a pixel short", path + names + size + pixels.substr(1),
            "a request whose pixels do not match its page size" },
        { "a pixel over", path + names + size + pixels + "x", "a request whose pixels do not match its page size" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = protocol::decodeRequest(c.payload);
        ASSERT_FALSE(request.has_value());
        EXPECT_EQ(request.error(), c.reason);
    }
}

TEST(RecognizerProtocol, RefusesMalformedAnswers)
{
    const std::string lines = std::string(1, '\0');
    const std::string failed = std::string(1, '\1');
    struct Case {
        const char* name;
        std::string payload;
        std::string reason;
    };
    const Case cases[] = {
        { "empty", "", "an empty answer" },
        { "of unknown kind", std::string(1, '\2') + u32(0), "an answer of unknown kind" },
        { "an error without text", failed + text(""), "an error answer without a readable text" },
        { "an error cut short", failed + u32(10) + "abc", "an error answer without a readable text" },
        { "an error that is not UTF-8", failed + text("\xFF"), "an error answer without a readable text" },
        { "no line count", lines, "an answer whose line count does not fit it" },
        { "more lines than bytes", lines + u32(1000000) + text("a") + confidence(50),
            "an answer whose line count does not fit it" },
        { "a line cut short", lines + u32(2) + text("one") + confidence(50) + text("two"),
            "an answer cut short in line 2" },
        { "a line that is not UTF-8", lines + u32(1) + text("\xC3\x28") + confidence(50),
            "an answer whose line 1 is not UTF-8" },
        { "a negative confidence", lines + u32(1) + text("a") + confidence(-1),
            "an answer whose line 1 has a confidence outside 0–100" },
        { "a confidence over 100", lines + u32(1) + text("a") + confidence(100.5f),
            "an answer whose line 1 has a confidence outside 0–100" },
        { "a confidence that is not a number",
            lines + u32(1) + text("a") + confidence(std::numeric_limits<float>::quiet_NaN()),
            "an answer whose line 1 has a confidence outside 0–100" },
        { "bytes after the lines", lines + u32(1) + text("a") + confidence(50) + "x",
            "an answer with bytes after its end" },
        { "bytes after an error", failed + text("failed") + "x", "an answer with bytes after its end" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = protocol::decodeAnswer(c.payload);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), c.reason);
    }
}

TEST(RecognizerProtocol, TellsUtf8FromOtherBytes)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        { "ASCII", "Hello", true },
        { "Chinese", "发给", true },
        { "outside the basic plane", "\xF0\x9F\x98\x80", true },
        { "a lone continuation byte", "\x80", false },
        { "a lead byte cut short", "a\xE5\x8F", false },
        { "an overlong slash", "\xC0\xAF", false },
        { "a surrogate", "\xED\xA0\x80", false },
        { "beyond Unicode", "\xF4\x90\x80\x80", false },
        { "Latin-1", "caf\xE9", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(protocol::isUtf8(c.bytes), c.utf8);
    }
}
