#pragma once

// Server-sent event lines and the two dialects' event payloads. Everything here
// is pure and safe on any thread.

#include "QeltLLM/LLMError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace qelt
{

namespace SSEParser
{

// "[DONE]"
inline const QString doneMarker = QStringLiteral("[DONE]");

// The payload of one line (without its line break): what follows "data:" at
// the very start, minus one leading blank. None for any other line.
std::optional<QString> payload(const QString& line);

// All one payload says, read from a single parse: its text piece, whether it
// is the dialect's own end-of-message event, and the failure it reports.
// Each part is what the matching function below gives for the payload.
struct Event {
    std::optional<QString> text;
    bool endsMessage = false;
    std::optional<LLMError> error;
};
Event openAIEvent(const QString& payload);
Event anthropicEvent(const QString& payload);
// The text piece of one OpenAI-compatible chat-completion chunk.
std::optional<QString> openAIDelta(const QString& payload);
// The text piece of one Anthropic messages event; error events carry none.
std::optional<QString> anthropicDelta(const QString& payload);
// Whether the payload is the Anthropic event that closes a message.
bool isAnthropicMessageStop(const QString& payload);
// A failure the service reports inside a stream that began with status 200:
// an OpenAI-compatible chunk with an "error" member or a choice that finished
// with "error", or Anthropic's "error" event. The error is the one the same
// failure would have given as a status reply, with the server's message.
std::optional<LLMError> openAIStreamError(const QString& payload);
std::optional<LLMError> anthropicStreamError(const QString& payload);

} // namespace SSEParser

// Cuts a byte stream into lines as the bytes arrive: a line ends at LF, CR or
// CR LF, line breaks are removed and empty lines are not delivered. Bytes are
// kept until their line is complete, so a chunk may end anywhere (mid-line,
// mid-UTF-8 sequence). Lines are decoded as UTF-8, invalid bytes becoming
// U+FFFD. Work is linear in the bytes fed, whatever the chunk sizes.
class SSELineReader
{
public:
    // Appends the complete lines found in the chunk to `lines`.
    void feed(QByteArrayView chunk, QStringList& lines);
    // The body ended: a last line without a line break is delivered.
    void finish(QStringList& lines);
    // Bytes waiting for their line break.
    qsizetype pendingBytes() const
    {
        return m_buffer.size() - m_start;
    }

private:
    void emitLine(qsizetype end, QStringList& lines);

    QByteArray m_buffer;
    qsizetype m_start = 0; // first byte of the line being collected
    qsizetype m_scanned = 0; // bytes already searched for a line break
};

} // namespace qelt
