// The text utilities on the sizes they meet in use: cleaning a streamed answer
// after every piece, reflowing a recognised screenshot, and merging the
// captures of a long capture session.
#include "QeltCore/text/OutputSanitizer.h"
#include "QeltCore/text/SegmentMerger.h"
#include "QeltCore/text/TextReflow.h"
#include "QeltCore/Unicode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

using namespace qelt;

namespace
{

// A 4,000-character answer as a model streams it: a label, a quoted body of
// mixed Chinese and English with line breaks, in 1,000 pieces of 4 characters.
QStringList streamedPieces()
{
    const QString sentence
        = QStringLiteral("这是一段译文 with some English words, 数字 42 和 emoji 👍🏽。\n");
    QString answer = QStringLiteral("译文：\u201C");
    while (unicode::graphemeCount(answer) < 3'999) {
        answer += sentence;
    }
    answer = unicode::graphemePrefix(answer, 3'999) + QStringLiteral("\u201D");
    QStringList pieces;
    const QStringList characters = unicode::graphemes(answer);
    for (qsizetype i = 0; i < characters.size(); i += 4) {
        pieces.append(characters.mid(i, 4).join(QString()));
    }
    return pieces;
}

void BM_OutputSanitizerStreamed(benchmark::State& state)
{
    const QStringList pieces = streamedPieces();
    for (auto _ : state) {
        QString accumulated;
        for (const QString& piece : pieces) {
            accumulated += piece;
            QString cleaned = OutputSanitizer::clean(accumulated, OutputSanitizer::Mode::rewrite);
            benchmark::DoNotOptimize(cleaned);
        }
    }
    state.counters["pieces"] = static_cast<double>(pieces.size());
    state.counters["per_clean_us"] = benchmark::Counter(static_cast<double>(pieces.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_OutputSanitizerStreamed)->Unit(benchmark::kMillisecond);

// One cleaning of a megabyte answer (its UTF-8 bytes), as a long answer that
// arrived at once is cleaned before it is shown.
void BM_OutputSanitizerMegabyte(benchmark::State& state)
{
    const QStringList sentences { QStringLiteral("请在周五之前把这份报告发给我，谢谢。"),
        QStringLiteral("The quarterly numbers are in the attached sheet. "),
        QStringLiteral("我们下周二开会讨论 GitHub 上的 pull request。\n\n") };
    QString answer;
    for (int i = 0; answer.toUtf8().size() < 1024 * 1024; ++i) {
        for (int k = 0; k < 64; ++k) {
            answer += sentences[(i + k) % sentences.size()];
        }
    }
    for (auto _ : state) {
        QString cleaned = OutputSanitizer::clean(answer, OutputSanitizer::Mode::rewrite);
        benchmark::DoNotOptimize(cleaned);
    }
}
BENCHMARK(BM_OutputSanitizerMegabyte)->Unit(benchmark::kMillisecond);

// 500 recognised lines: prose broken at the line end (some words hyphenated),
// Chinese lines, list items and sentence ends.
QStringList recognisedLines()
{
    const QStringList kinds = {
        QStringLiteral("The recognised text of a screenshot runs on and is broken at the line end where the recog-"),
        QStringLiteral("nised word continues, as it often does in two-column documents."),
        QStringLiteral("屏幕上识别出来的中文文字通常在行尾被截断，需要重新拼接成段落"),
        QStringLiteral("• a list item that must keep its own line"),
        QStringLiteral("12) a numbered item with some words after it"),
        QStringLiteral("  一行带空格的中文  "),
    };
    QStringList lines;
    for (int i = 0; i < 500; ++i) {
        lines.append(kinds[i % kinds.size()]);
    }
    return lines;
}

void BM_TextReflowJoin500Lines(benchmark::State& state)
{
    const QStringList lines = recognisedLines();
    for (auto _ : state) {
        QString joined = TextReflow::join(lines);
        benchmark::DoNotOptimize(joined);
    }
}
BENCHMARK(BM_TextReflowJoin500Lines)->Unit(benchmark::kMicrosecond);

// 20 captures of 60 lines; each capture repeats the last 8 lines of the one
// before it, with different blanks.
QList<QStringList> captures()
{
    QList<QStringList> segments;
    int next = 0;
    for (int c = 0; c < 20; ++c) {
        QStringList segment;
        const int first = c == 0 ? 0 : next - 8;
        for (int l = 0; l < 60; ++l) {
            const int n = first + l;
            segment.append(c % 2 == 0 ? QStringLiteral("Line %1 of the long page 第%1行").arg(n)
                                      : QStringLiteral("Line %1  of the long page\t第%1行 ").arg(n));
        }
        next = first + 60;
        segments.append(segment);
    }
    return segments;
}

void BM_SegmentMerger20Captures(benchmark::State& state)
{
    const QList<QStringList> segments = captures();
    for (auto _ : state) {
        QStringList merged = SegmentMerger::merge(segments, 12);
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_SegmentMerger20Captures)->Unit(benchmark::kMicrosecond);

} // namespace
