#include "QeltLLM/SSEParser.h"

#include "QeltLLM/LLMSession.h"

#include <nlohmann/json.hpp>

namespace qelt
{

namespace
{

using Json = nlohmann::json;

// The payload as a JSON object, or a discarded value.
Json parseObject(const QString& payload)
{
    const QByteArray bytes = payload.toUtf8();
    Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return Json(Json::value_t::discarded);
    }
    return value;
}

bool isStringAt(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string();
}

QString stringAt(const Json& object, const char* key)
{
    return QString::fromStdString(object.find(key)->get_ref<const std::string&>());
}

// The HTTP error status a mid-stream error gives with it as its code, if any.
std::optional<int> sentStatusOfStreamError(const Json& error)
{
    if (!error.is_object()) {
        return std::nullopt;
    }
    if (auto code = error.find("code"); code != error.end() && code->is_number_integer()) {
        const auto value = code->get<std::int64_t>();
        if (value >= 400 && value <= 599) {
            return static_cast<int>(value);
        }
    }
    return std::nullopt;
}

// The status an Anthropic error type stands for, if any. It tells what kind of
// failure this is (a rate limit, a refused key…), but the service did not
// send it: the exchange itself had succeeded.
std::optional<int> statusOfErrorType(const Json& error)
{
    if (!error.is_object() || !isStringAt(error, "type")) {
        return std::nullopt;
    }
    static const std::pair<const char*, int> statuses[] = {
        { "invalid_request_error", 400 },
        { "authentication_error", 401 },
        { "billing_error", 402 },
        { "permission_error", 403 },
        { "not_found_error", 404 },
        { "request_too_large", 413 },
        { "rate_limit_error", 429 },
        { "api_error", 500 },
        { "overloaded_error", 529 },
    };
    const std::string& type = error.find("type")->get_ref<const std::string&>();
    for (const auto& [name, status] : statuses) {
        if (type == name) {
            return status;
        }
    }
    return std::nullopt;
}

// An error read as an error body of the status the service sent with it; else
// of the status its type stands for, which a server error does not show (the
// same words as a real 529 answer would say the service sent one); else a
// server error that shows no status.
LLMError errorOfStream(const Json& error, const std::optional<QString>& body)
{
    if (const std::optional<int> sent = sentStatusOfStreamError(error)) {
        return LLMSession::error(*sent, {}, body);
    }
    if (const std::optional<int> typed = statusOfErrorType(error)) {
        LLMError typedError = LLMSession::error(*typed, {}, body);
        if (typedError.kind() != LLMError::Kind::server) {
            return typedError;
        }
        return LLMError::server(0, typedError.message());
    }
    return LLMError::server(0, LLMSession::readableMessage(body));
}

LLMError streamError(const Json& carrier)
{
    auto error = carrier.find("error");
    if (error == carrier.end() || error->is_null()) {
        return LLMError::server(0);
    }
    // The error is read as an error body would be, so its message is found
    // (and kept whole) the same way; one without a message shows none rather
    // than the event's JSON.
    const bool hasMessage = (error->is_string() && !error->get_ref<const std::string&>().empty())
        || (error->is_object() && isStringAt(*error, "message")
            && !error->find("message")->get_ref<const std::string&>().empty());
    if (!hasMessage) {
        return errorOfStream(*error, std::nullopt);
    }
    const Json body = { { "error", *error } };
    return errorOfStream(*error, QString::fromStdString(body.dump()));
}

} // namespace

std::optional<QString> SSEParser::payload(const QString& line)
{
    static const QString prefix = QStringLiteral("data:");
    if (!line.startsWith(prefix)) {
        return std::nullopt;
    }
    QStringView rest = QStringView(line).mid(prefix.size());
    if (rest.startsWith(u' ')) {
        rest = rest.mid(1);
    }
    return rest.toString();
}

namespace
{

std::optional<QString> openAIText(const Json& chunk)
{
    auto choices = chunk.find("choices");
    if (choices == chunk.end() || !choices->is_array() || choices->empty()) {
        return std::nullopt;
    }
    const Json& first = choices->front();
    if (!first.is_object()) {
        return std::nullopt;
    }
    auto delta = first.find("delta");
    if (delta == first.end() || !delta->is_object() || !isStringAt(*delta, "content")) {
        return std::nullopt;
    }
    return stringAt(*delta, "content");
}

std::optional<LLMError> openAIError(const Json& chunk)
{
    if (auto error = chunk.find("error"); error != chunk.end() && !error->is_null()) {
        return streamError(chunk);
    }
    auto choices = chunk.find("choices");
    if (choices == chunk.end() || !choices->is_array() || choices->empty() || !choices->front().is_object()) {
        return std::nullopt;
    }
    const Json& first = choices->front();
    if (isStringAt(first, "finish_reason") && stringAt(first, "finish_reason") == QLatin1String("error")) {
        return streamError(chunk);
    }
    return std::nullopt;
}

} // namespace

SSEParser::Event SSEParser::openAIEvent(const QString& payload)
{
    const Json chunk = parseObject(payload);
    if (chunk.is_discarded()) {
        return {};
    }
    return Event { openAIText(chunk), false, openAIError(chunk) };
}

SSEParser::Event SSEParser::anthropicEvent(const QString& payload)
{
    const Json event = parseObject(payload);
    if (event.is_discarded() || !isStringAt(event, "type")) {
        return {};
    }
    const std::string& type = event.find("type")->get_ref<const std::string&>();
    if (type == "message_stop") {
        return Event { std::nullopt, true, std::nullopt };
    }
    if (type == "error") {
        // Error events carry no text.
        return Event { std::nullopt, false, streamError(event) };
    }
    if (type != "content_block_delta") {
        return {};
    }
    auto delta = event.find("delta");
    if (delta == event.end() || !delta->is_object() || !isStringAt(*delta, "text")) {
        return {};
    }
    return Event { stringAt(*delta, "text"), false, std::nullopt };
}

std::optional<QString> SSEParser::openAIDelta(const QString& payload)
{
    return openAIEvent(payload).text;
}

std::optional<QString> SSEParser::anthropicDelta(const QString& payload)
{
    return anthropicEvent(payload).text;
}

bool SSEParser::isAnthropicMessageStop(const QString& payload)
{
    return anthropicEvent(payload).endsMessage;
}

std::optional<LLMError> SSEParser::openAIStreamError(const QString& payload)
{
    return openAIEvent(payload).error;
}

std::optional<LLMError> SSEParser::anthropicStreamError(const QString& payload)
{
    return anthropicEvent(payload).error;
}

void SSELineReader::feed(QByteArrayView chunk, QStringList& lines)
{
    if (chunk.isEmpty()) {
        return;
    }
    // Drop what earlier lines used once it is the larger part of the buffer, so
    // that the buffer stays proportional to the line being collected.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_start);
        m_scanned -= m_start;
        m_start = 0;
    }
    m_buffer.append(chunk.data(), chunk.size());
    const char* data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    for (qsizetype i = m_scanned; i < size; ++i) {
        const char c = data[i];
        if (c == '\n' || c == '\r') {
            emitLine(i, lines);
            m_start = i + 1;
        }
    }
    m_scanned = size;
}

void SSELineReader::finish(QStringList& lines)
{
    emitLine(m_buffer.size(), lines);
    m_buffer.clear();
    m_start = 0;
    m_scanned = 0;
}

void SSELineReader::emitLine(qsizetype end, QStringList& lines)
{
    // A CR LF pair gives an empty line between the two breaks: empty lines are
    // not delivered, so the pair counts as one break even across chunks.
    if (end > m_start) {
        lines.append(QString::fromUtf8(m_buffer.constData() + m_start, end - m_start));
    }
}

} // namespace qelt
