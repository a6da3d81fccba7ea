#include "QeltLLM/support/EventStreamFuzzing.h"

#include "QeltLLM/SSEParser.h"

#include <QByteArrayView>
#include <QStringList>

namespace qelt::test
{

namespace
{

QStringList linesOf(QByteArrayView bytes, std::uint8_t pattern)
{
    SSELineReader reader;
    QStringList lines;
    if (pattern == 0) {
        reader.feed(bytes, lines);
    } else {
        // Chunk sizes cycle through small values derived from the pattern:
        // single bytes, odd sizes that cut UTF-8 sequences and CR LF pairs.
        qsizetype at = 0;
        std::uint32_t step = pattern;
        while (at < bytes.size()) {
            step = step * 1103515245u + 12345u;
            const qsizetype size = std::min<qsizetype>(1 + (step >> 16) % (pattern % 17 + 1), bytes.size() - at);
            reader.feed(bytes.sliced(at, size), lines);
            at += size;
        }
    }
    reader.finish(lines);
    return lines;
}

} // namespace

bool fuzzEventStream(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return true;
    }
    const std::uint8_t pattern = data[0];
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    const QStringList whole = linesOf(stream, 0);
    const QStringList cut = linesOf(stream, pattern);
    if (whole != cut) {
        return false;
    }
    for (const QString& line : whole) {
        if (line.isEmpty() || line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) {
            return false;
        }
        const std::optional<QString> payload = SSEParser::payload(line);
        if (!payload) {
            continue;
        }
        if (*payload == SSEParser::doneMarker) {
            break;
        }
        // Anything goes in, a piece or nothing comes out.
        const auto openAI = SSEParser::openAIDelta(*payload);
        const auto anthropic = SSEParser::anthropicDelta(*payload);
        const bool stop = SSEParser::isAnthropicMessageStop(*payload);
        if (stop && anthropic) {
            return false; // a stop event carries no text
        }
        (void)openAI;
    }
    return true;
}

} // namespace qelt::test
