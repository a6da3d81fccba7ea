#include "RecognizerProtocol.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace qelt::RecognizerProtocol
{

namespace
{

constexpr std::size_t maxPathBytes = 4096;
constexpr std::size_t maxNamesBytes = 256;

void putU32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void putText(std::string& out, std::string_view text)
{
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

std::string framed(std::string_view kind, const std::string& payload)
{
    std::string frame;
    frame.reserve(headerBytes + payload.size());
    frame.append(kind);
    putU32(frame, static_cast<std::uint32_t>(payload.size()));
    frame.append(payload);
    return frame;
}

// Reads fields off the front of a payload; the first field that does not fit
// names what was wrong.
class Reader
{
public:
    explicit Reader(std::string_view bytes)
        : m_rest(bytes)
    {
    }

    std::optional<std::uint32_t> u32()
    {
        if (m_rest.size() < 4) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(m_rest[static_cast<std::size_t>(i)]);
        }
        m_rest.remove_prefix(4);
        return value;
    }

    std::optional<std::string_view> bytes(std::size_t count)
    {
        if (m_rest.size() < count) {
            return std::nullopt;
        }
        const std::string_view taken = m_rest.substr(0, count);
        m_rest.remove_prefix(count);
        return taken;
    }

    std::optional<std::string_view> text(std::size_t limit)
    {
        const auto size = u32();
        if (!size || *size > limit) {
            return std::nullopt;
        }
        return bytes(*size);
    }

    std::string_view rest() const
    {
        return m_rest;
    }

private:
    std::string_view m_rest;
};

bool validDataNames(std::string_view names)
{
    if (names.empty() || names.front() == '+' || names.back() == '+') {
        return false;
    }
    for (const char c : names) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+')) {
            return false;
        }
    }
    return true;
}

} // namespace

bool isUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and points beyond Unicode are not UTF-8.
        const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string encodeRequest(const Request& request)
{
    // Written in place: the pixels are most of it, copied once.
    const std::size_t payloadBytes
        = 4 + request.dataPath.size() + 4 + request.dataNames.size() + 12 + request.rgb.size();
    std::string frame;
    frame.reserve(headerBytes + payloadBytes);
    frame.append(requestKind);
    putU32(frame, static_cast<std::uint32_t>(payloadBytes));
    putText(frame, request.dataPath);
    putText(frame, request.dataNames);
    putU32(frame, static_cast<std::uint32_t>(request.width));
    putU32(frame, static_cast<std::uint32_t>(request.height));
    putU32(frame, static_cast<std::uint32_t>(request.resolution));
    frame.append(request.rgb);
    return frame;
}

std::string encodeAnswer(const Answer& answer)
{
    std::string payload;
    if (!answer.error.empty()) {
        payload.push_back(1);
        putText(payload, answer.error);
    } else {
        payload.push_back(0);
        putU32(payload, static_cast<std::uint32_t>(answer.lines.size()));
        for (const Line& line : answer.lines) {
            putText(payload, line.utf8);
            putU32(payload, std::bit_cast<std::uint32_t>(line.confidence));
        }
    }
    return framed(answerKind, payload);
}

std::expected<std::uint32_t, std::string> payloadLength(
    std::string_view header, std::string_view kind, std::uint32_t limit)
{
    if (header.size() != headerBytes || header.substr(0, 4) != kind) {
        return std::unexpected(std::string("not a frame of this conversation"));
    }
    Reader reader(header.substr(4));
    const std::uint32_t length = *reader.u32();
    if (length > limit) {
        return std::unexpected("a frame of " + std::to_string(length) + " bytes, over the limit");
    }
    return length;
}

std::expected<Request, std::string> decodeRequest(std::string_view payload)
{
    Reader reader(payload);
    Request request;
    const auto path = reader.text(maxPathBytes);
    const auto names = reader.text(maxNamesBytes);
    const auto width = reader.u32();
    const auto height = reader.u32();
    const auto resolution = reader.u32();
    if (!path || !names || !width || !height || !resolution) {
        return std::unexpected(std::string("a request cut short"));
    }
    if (path->empty() || path->find('\0') != std::string_view::npos) {
        return std::unexpected(std::string("a request without a data folder"));
    }
    if (!validDataNames(*names)) {
        return std::unexpected(std::string("a request with malformed data names"));
    }
    if (*width == 0 || *height == 0 || *width > std::uint32_t(maxSide) || *height > std::uint32_t(maxSide)
        || *resolution == 0 || *resolution > 10000) {
        return std::unexpected(std::string("a request with a page size out of range"));
    }
    if (reader.rest().size() != std::size_t(*width) * *height * 3) {
        return std::unexpected(std::string("a request whose pixels do not match its page size"));
    }
    request.dataPath = *path;
    request.dataNames = *names;
    request.width = static_cast<std::int32_t>(*width);
    request.height = static_cast<std::int32_t>(*height);
    request.resolution = static_cast<std::int32_t>(*resolution);
    request.rgb = reader.rest();
    return request;
}

std::expected<Answer, std::string> decodeAnswer(std::string_view payload)
{
    Reader reader(payload);
    const auto status = reader.bytes(1);
    if (!status) {
        return std::unexpected(std::string("an empty answer"));
    }
    Answer answer;
    if ((*status)[0] == 1) {
        const auto error = reader.text(maxAnswerBytes);
        if (!error || error->empty() || !isUtf8(*error)) {
            return std::unexpected(std::string("an error answer without a readable text"));
        }
        answer.error = *error;
    } else if ((*status)[0] == 0) {
        const auto count = reader.u32();
        // Every line takes at least eight bytes.
        if (!count || *count > reader.rest().size() / 8) {
            return std::unexpected(std::string("an answer whose line count does not fit it"));
        }
        answer.lines.reserve(*count);
        for (std::uint32_t i = 0; i < *count; ++i) {
            const auto text = reader.text(maxAnswerBytes);
            const auto confidence = reader.u32();
            if (!text || !confidence) {
                return std::unexpected("an answer cut short in line " + std::to_string(i + 1));
            }
            if (!isUtf8(*text)) {
                return std::unexpected("an answer whose line " + std::to_string(i + 1) + " is not UTF-8");
            }
            const float value = std::bit_cast<float>(*confidence);
            if (!std::isfinite(value) || value < 0 || value > 100) {
                return std::unexpected(
                    "an answer whose line " + std::to_string(i + 1) + " has a confidence outside 0–100");
            }
            answer.lines.push_back({ std::string(*text), value });
        }
    } else {
        return std::unexpected(std::string("an answer of unknown kind"));
    }
    if (!reader.rest().empty()) {
        return std::unexpected(std::string("an answer with bytes after its end"));
    }
    return answer;
}

} // namespace qelt::RecognizerProtocol
