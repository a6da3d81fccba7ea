#pragma once

// Compares two versions of a text sentence by sentence: which sentences stayed,
// which were reworded (similar enough by the Dice coefficient of their
// character bigrams), which were inserted and which deleted.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <vector>

namespace qelt
{

// One step from the sentences of the first text to those of the second.
struct SentenceChange {
    enum class Kind {
        unchanged, // text: a sentence present, identical, in both
        modified, // text: the sentence of the first text; after: the one taking its place
        inserted, // text: a sentence of the second text only
        deleted, // text: a sentence of the first text only
    };

    Kind kind = Kind::unchanged;
    QString text;
    QString after; // only for modified

    static SentenceChange unchanged(const QString& sentence);
    static SentenceChange modified(const QString& before, const QString& after);
    static SentenceChange inserted(const QString& sentence);
    static SentenceChange deleted(const QString& sentence);

    bool isChange() const;
    bool operator==(const SentenceChange&) const = default;
};

class SentenceTokenizing
{
public:
    virtual ~SentenceTokenizing() = default;
    // The sentences of the text, in order.
    virtual QStringList sentences(QStringView text) const = 0;
};

// Splits after each terminator and at each line feed, by user-perceived
// characters: a carriage return with its line feed is one character that is
// not the line feed and does not split.
class PunctuationSentenceTokenizer final : public SentenceTokenizing
{
public:
    static constexpr std::array<char16_t, 9> terminators { u'.', u'!', u'?', u'\u3002', u'\uFF01', u'\uFF1F', u'\uFF1B',
        u';', u'\u2026' };

    QStringList sentences(QStringView text) const override;
};

namespace SentenceDiff
{

inline constexpr double similarityThreshold = 0.45;

std::vector<SentenceChange> compute(QStringView before, QStringView after, const SentenceTokenizing& tokenizer);

// The Dice coefficient of the two texts' bigram multisets, from 0 to 1.
double similarity(QStringView a, QStringView b);

// Pairs of neighbouring characters of the lower-cased text without white
// space; a single character is its own bigram.
QStringList bigrams(QStringView text);

std::vector<SentenceChange> align(const QStringList& before, const QStringList& after);

} // namespace SentenceDiff

} // namespace qelt
