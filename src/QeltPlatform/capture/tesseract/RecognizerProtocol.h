#pragma once

// What qelt and its recognition helper (qelt-recognizer) say to each other
// over the helper's standard input and output. Every message is a frame: four
// bytes that name its kind, its length as four bytes little-endian, then that
// many bytes. A request carries the data folder, the "+"-joined Tesseract data
// names and a packed 24-bit RGB page; an answer carries the recognised lines
// or an error text. Both sides check every frame: a length beyond the limit, a
// field that runs past its frame, bytes left over, a text that is not UTF-8 or
// a confidence outside 0–100 make the frame malformed.
//
// Plain C++ with no Qt in it: the helper links Tesseract and this alone.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::RecognizerProtocol
{

inline constexpr std::size_t headerBytes = 8;
inline constexpr char requestKind[] = "QRQ1";
inline constexpr char answerKind[] = "QRA1";
// A page as large as a doubled 4K screen fits; an answer of a full screen of
// text is far below its limit.
inline constexpr std::uint32_t maxRequestBytes = 256u << 20;
inline constexpr std::uint32_t maxAnswerBytes = 16u << 20;
inline constexpr std::int32_t maxSide = 1 << 15;

struct Request {
    std::string dataPath;
    std::string dataNames;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t resolution = 0;
    // width * 3 bytes a row, rows top down, no padding. A view: the writer
    // keeps the pixels alive while it encodes; a read request's pixels are in
    // the payload it was read from.
    std::string_view rgb;

    bool operator==(const Request&) const = default;
};

struct Line {
    std::string utf8; // as the engine gives it, untrimmed
    float confidence = 0; // 0–100

    bool operator==(const Line&) const = default;
};

struct Answer {
    std::vector<Line> lines;
    std::string error; // not empty: the recognition failed, and why

    bool operator==(const Answer&) const = default;
};

// Whole frames, header included.
std::string encodeRequest(const Request& request);
std::string encodeAnswer(const Answer& answer);

// The payload length a frame header announces, if the header is of that kind
// and the length within the limit.
std::expected<std::uint32_t, std::string> payloadLength(
    std::string_view header, std::string_view kind, std::uint32_t limit);

// A frame's payload (what follows the header) read back. A request's strings
// are copied, its pixels are not.
std::expected<Request, std::string> decodeRequest(std::string_view payload);
std::expected<Answer, std::string> decodeAnswer(std::string_view payload);

bool isUtf8(std::string_view text);

} // namespace qelt::RecognizerProtocol
