// Random and mutated event streams through the parser: the in-suite half of
// the fuzzing (fuzz/QeltLLM holds the coverage-guided driver). The number of
// inputs can be raised with QELT_FUZZ_ITERATIONS for a longer run.

#include "QeltLLM/support/EventStreamFuzzing.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <random>

namespace
{

const QList<QByteArray> tokens = {
    "data:",
    "data: ",
    " ",
    "[DONE]",
    "\n",
    "\r\n",
    "\r",
    "\n\n",
    ":",
    "event: ",
    "id: ",
    "retry: ",
    "{",
    "}",
    "[",
    "]",
    "\"",
    ",",
    ":",
    "\"choices\"",
    "\"delta\"",
    "\"content\"",
    "\"type\"",
    "\"text\"",
    "\"content_block_delta\"",
    "\"message_stop\"",
    "\"error\"",
    "null",
    "true",
    "0",
    "-1e999",
    "\\u0000",
    "\\ud800",
    "\\\"",
    "中文",
    "👋🏽",
    "\xff",
    "\xe4\xb8",
    "\xc0\x80",
    "\xed\xa0\x80",
    QByteArray("\0", 1),
    "\t",
    "DATA:",
    "data",
};

const QList<QByteArray> seeds = {
    "data: {\"choices\":[{\"delta\":{\"content\":\"Hello\"}}]}\r\n\r\ndata: [DONE]\r\n",
    "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"delta\":{\"text\":\"你好\"}}\n\n"
    "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n",
    ": ping\n\nid: 3\nretry: 10\ndata:{\"choices\":[{\"delta\":{\"content\":null}}]}\n",
    "data: {\"type\":\"error\",\"error\":{\"message\":\"overloaded\"}}\n",
};

QByteArray randomStream(std::mt19937& rng)
{
    QByteArray stream;
    stream.append(static_cast<char>(rng() & 0xFF)); // the chunking pattern
    const int count = static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) {
        if (rng() % 8 == 0) {
            stream.append(static_cast<char>(rng() & 0xFF));
        } else {
            stream.append(tokens[static_cast<qsizetype>(rng() % tokens.size())]);
        }
    }
    return stream;
}

QByteArray mutatedStream(std::mt19937& rng)
{
    QByteArray stream
        = QByteArray(1, static_cast<char>(rng() & 0xFF)) + seeds[static_cast<qsizetype>(rng() % seeds.size())];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < edits && stream.size() > 1; ++i) {
        const qsizetype at = 1 + static_cast<qsizetype>(rng() % (stream.size() - 1));
        switch (rng() % 5) {
        case 0:
            stream[at] = static_cast<char>(stream[at] ^ (1 << (rng() % 8)));
            break;
        case 1:
            stream.remove(at, 1 + static_cast<qsizetype>(rng() % 4));
            break;
        case 2:
            stream.insert(at, tokens[static_cast<qsizetype>(rng() % tokens.size())]);
            break;
        case 3:
            stream.insert(at, seeds[static_cast<qsizetype>(rng() % seeds.size())]);
            break;
        default:
            stream.insert(at, QByteArray(1 + static_cast<qsizetype>(rng() % 3), static_cast<char>(rng() & 0xFF)));
            break;
        }
    }
    return stream;
}

TEST(EventStreamFuzzTest, RandomAndMutatedStreamsKeepTheParserWhole)
{
    const qint64 iterations = qEnvironmentVariableIsSet("QELT_FUZZ_ITERATIONS")
        ? qEnvironmentVariable("QELT_FUZZ_ITERATIONS").toLongLong()
        : 20000;
    std::mt19937 rng(20261212);
    qint64 failures = 0;
    for (qint64 i = 0; i < iterations; ++i) {
        const QByteArray input = (i % 2 == 0) ? randomStream(rng) : mutatedStream(rng);
        if (!qelt::test::fuzzEventStream(
                reinterpret_cast<const std::uint8_t*>(input.constData()), static_cast<std::size_t>(input.size()))) {
            ++failures;
            ADD_FAILURE() << "invariant broken by input (hex): " << input.toHex().toStdString();
            if (failures > 5) {
                break;
            }
        }
    }
    RecordProperty("executions", static_cast<int>(iterations));
    EXPECT_EQ(failures, 0);
}

} // namespace
