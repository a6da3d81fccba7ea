// The glossary matcher with a large glossary: building it, scanning a
// 2,000-character text with it, and scanning a long document (20,000 terms
// over 134,000 characters, which must stay under 50 ms).
#include "QeltCore/glossary/GlossaryMatcher.h"

#include <QList>
#include <QString>

#include <benchmark/benchmark.h>

#include <random>

using namespace qelt;

namespace
{

// Word-like Latin terms (some two-word phrases) with a CJK term every tenth,
// all distinct.
QList<GlossaryTerm> makeTerms(int count)
{
    std::mt19937 random(7);
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    const QString han
        = QStringLiteral("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动");
    QList<GlossaryTerm> terms;
    terms.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString term;
        if (i % 10 == 9) {
            for (int k = 0; k < 2 + static_cast<int>(random() % 3); ++k) {
                term += han[static_cast<qsizetype>(random() % han.size())];
            }
        } else {
            const int length = 3 + static_cast<int>(random() % 8);
            for (int k = 0; k < length; ++k) {
                term += letters[static_cast<qsizetype>(random() % letters.size())];
            }
            if (i % 7 == 0) {
                term += QStringLiteral(" key");
            }
        }
        terms.append(
            GlossaryTerm { term + QString::number(i), QStringLiteral("译") + QString::number(i), std::nullopt, true });
    }
    return terms;
}

// A text of English prose with some Chinese, holding a few glossary terms.
QString makeText(const QList<GlossaryTerm>& terms, qsizetype length = 2000)
{
    const QString prose = QStringLiteral(
        "The quarterly report shows that the API key rotation finished early, while 中文文档 still lags behind. ");
    QString text;
    int next = 0;
    while (text.size() < length) {
        text += prose;
        text += terms[next % terms.size()].term + QStringLiteral(", ");
        next += 97;
    }
    return text.left(length);
}

void BM_GlossaryBuild(benchmark::State& state)
{
    const QList<GlossaryTerm> terms = makeTerms(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        GlossaryMatcher matcher(terms);
        benchmark::DoNotOptimize(matcher);
    }
}

void BM_GlossaryScan(benchmark::State& state)
{
    const QList<GlossaryTerm> terms = makeTerms(static_cast<int>(state.range(0)));
    const GlossaryMatcher matcher(terms);
    const QString text = makeText(terms, state.range(1));
    qsizetype hits = 0;
    for (auto _ : state) {
        const QList<GlossaryTerm> found = matcher.hits(text);
        hits = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["hits"] = static_cast<double>(hits);
}

} // namespace

BENCHMARK(BM_GlossaryBuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlossaryScan)
    ->Args({ 1000, 2000 })
    ->Args({ 10000, 2000 })
    ->Args({ 20000, 134000 })
    ->Unit(benchmark::kMillisecond);
