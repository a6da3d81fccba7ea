#include "QeltCore/text/SentenceDiff.h"

#include "QeltCore/Unicode.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace qelt
{

SentenceChange SentenceChange::unchanged(const QString& sentence)
{
    return { Kind::unchanged, sentence, {} };
}

SentenceChange SentenceChange::modified(const QString& before, const QString& after)
{
    return { Kind::modified, before, after };
}

SentenceChange SentenceChange::inserted(const QString& sentence)
{
    return { Kind::inserted, sentence, {} };
}

SentenceChange SentenceChange::deleted(const QString& sentence)
{
    return { Kind::deleted, sentence, {} };
}

bool SentenceChange::isChange() const
{
    return kind != Kind::unchanged;
}

QStringList PunctuationSentenceTokenizer::sentences(QStringView text) const
{
    QStringList result;
    const std::vector<qsizetype> bounds = unicode::graphemeBoundaries(text);
    const size_t count = bounds.size() - 1;
    auto character = [&](size_t k) { return text.mid(bounds[k], bounds[k + 1] - bounds[k]); };
    // Appends characters [first, end) trimmed of white space and line breaks.
    auto flush = [&](size_t first, size_t end) {
        while (first < end && unicode::isWhiteSpaceCharacter(character(first))) {
            ++first;
        }
        while (end > first && unicode::isWhiteSpaceCharacter(character(end - 1))) {
            --end;
        }
        if (first < end) {
            result.append(text.mid(bounds[first], bounds[end] - bounds[first]).toString());
        }
    };
    size_t sentenceStart = 0;
    for (size_t k = 0; k < count; ++k) {
        const QStringView c = character(k);
        const bool ends = c.size() == 1
            && (c[0] == u'\n'
                || std::find(terminators.begin(), terminators.end(), c[0].unicode()) != terminators.end());
        if (ends) {
            flush(sentenceStart, k + 1);
            sentenceStart = k + 1;
        }
    }
    flush(sentenceStart, count);
    return result;
}

namespace SentenceDiff
{

namespace
{

bool similar(const QString& a, const QString& b)
{
    return similarity(a, b) >= similarityThreshold;
}

} // namespace

std::vector<SentenceChange> compute(QStringView before, QStringView after, const SentenceTokenizing& tokenizer)
{
    return align(tokenizer.sentences(before), tokenizer.sentences(after));
}

// Texts compare as the same text when they are canonically equivalent ("é"
// written as one scalar or as e and a combining accent).
QStringList bigrams(QStringView text)
{
    QStringList characters;
    for (QString& character : unicode::graphemes(unicode::nfc(unicode::lowercased(text)))) {
        if (!unicode::isWhiteSpaceCharacter(character)) {
            characters.append(std::move(character));
        }
    }
    if (characters.size() <= 1) {
        return characters;
    }
    QStringList result;
    result.reserve(characters.size() - 1);
    for (qsizetype i = 0; i + 1 < characters.size(); ++i) {
        result.append(characters[i] + characters[i + 1]);
    }
    return result;
}

double similarity(QStringView a, QStringView b)
{
    if (unicode::canonicallyEqual(a, b)) {
        return 1.0;
    }
    if (a.isEmpty() || b.isEmpty()) {
        return 0.0;
    }
    const QStringList first = bigrams(a);
    const QStringList second = bigrams(b);
    if (first.isEmpty() || second.isEmpty()) {
        return 0.0;
    }
    QHash<QString, qsizetype> counts;
    for (const QString& bigram : first) {
        ++counts[bigram];
    }
    qsizetype matches = 0;
    for (const QString& bigram : second) {
        auto it = counts.find(bigram);
        if (it != counts.end() && *it > 0) {
            --*it;
            ++matches;
        }
    }
    return 2.0 * static_cast<double>(matches) / static_cast<double>(first.size() + second.size());
}

std::vector<SentenceChange> align(const QStringList& before, const QStringList& after)
{
    std::vector<SentenceChange> changes;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < before.size()) {
        if (j >= after.size()) {
            for (; i < before.size(); ++i) {
                changes.push_back(SentenceChange::deleted(before[i]));
            }
            break;
        }
        const QString& b = before[i];
        const QString& a = after[j];
        if (unicode::canonicallyEqual(b, a)) {
            changes.push_back(SentenceChange::unchanged(b));
            ++i;
            ++j;
            continue;
        }
        if (similar(b, a)) {
            changes.push_back(SentenceChange::modified(b, a));
            ++i;
            ++j;
            continue;
        }
        std::optional<qsizetype> ja;
        for (qsizetype k = j + 1; k < after.size(); ++k) {
            if (similar(b, after[k])) {
                ja = k;
                break;
            }
        }
        if (i == before.size() - 1) {
            if (ja) {
                changes.push_back(SentenceChange::inserted(a));
                ++j;
            } else {
                changes.push_back(SentenceChange::modified(b, a));
                ++i;
                ++j;
            }
            continue;
        }
        std::optional<qsizetype> ib;
        for (qsizetype k = i + 1; k < before.size(); ++k) {
            if (similar(before[k], a)) {
                ib = k;
                break;
            }
        }
        if (!ja && !ib) {
            changes.push_back(SentenceChange::modified(b, a));
            ++i;
            ++j;
        } else if (ja && !ib) {
            changes.push_back(SentenceChange::inserted(a));
            ++j;
        } else if (!ja && ib) {
            changes.push_back(SentenceChange::deleted(b));
            ++i;
        } else if (*ib - i >= *ja - j) {
            changes.push_back(SentenceChange::inserted(a));
            ++j;
        } else {
            changes.push_back(SentenceChange::deleted(b));
            ++i;
        }
    }
    for (; j < after.size(); ++j) {
        changes.push_back(SentenceChange::inserted(after[j]));
    }
    return changes;
}

} // namespace SentenceDiff

} // namespace qelt
