#include "QeltDict/Normalizer.h"

#include "QeltDict/WordNetLemmatizer.h"

#include "QeltCore/Unicode.h"

#include <QSet>

namespace qelt::Normalizer
{

namespace
{

// Characters removed from both ends of a selection: white space, ASCII,
// typographic and Chinese punctuation. Listed once as one text, in groups; the
// curly quotation marks appear twice and are held once.
const QSet<QString>& trimSet()
{
    static const QSet<QString> set = [] {
        const QString members = QStringLiteral(" \t\n\r\u00A0"
                                               ".,;:!?\"'()[]{}<>-"
                                               "\u2018\u2019\u201C\u201D\u2013\u2014\u2026\u00AB\u00BB"
                                               "\u2018\u2019\u201C\u201D"
                                               "\u3002\uFF0C\u3001\uFF1B\uFF1A\uFF01\uFF1F\uFF08\uFF09\u300A\u300B");
        QSet<QString> result;
        for (QChar c : members) {
            result.insert(QString(c));
        }
        return result;
    }();
    return set;
}

// The non-letters allowed inside a word.
const QSet<QString>& innerAllowed()
{
    static const QSet<QString> set { QStringLiteral("'"), QStringLiteral("\u2019"), QStringLiteral("-") };
    return set;
}

char32_t firstScalar(QStringView character)
{
    const auto scalars = unicode::scalars(character);
    return scalars.empty() ? 0 : scalars.front();
}

bool isLetterCharacter(QStringView character)
{
    return !character.isEmpty() && unicode::isAlphabetic(firstScalar(character));
}

bool isWhiteSpaceCharacter(QStringView character)
{
    return !character.isEmpty() && unicode::isWhiteSpace(firstScalar(character));
}

} // namespace

QString trim(QStringView text)
{
    const std::vector<qsizetype> bounds = unicode::graphemeBoundaries(text);
    const qsizetype clusters = static_cast<qsizetype>(bounds.size()) - 1;
    if (clusters <= 0) {
        return QString();
    }
    const auto cluster = [&](qsizetype i) { return text.sliced(bounds[i], bounds[i + 1] - bounds[i]).toString(); };
    qsizetype first = 0;
    qsizetype last = clusters;
    while (first < last && trimSet().contains(cluster(first))) {
        ++first;
    }
    while (last > first && trimSet().contains(cluster(last - 1))) {
        --last;
    }
    return text.sliced(bounds[first], bounds[last] - bounds[first]).toString();
}

std::optional<Normalized> normalize(QStringView text)
{
    const QString trimmed = trim(text);
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QStringList characters = unicode::graphemes(trimmed);
    if (characters.size() > maxWordLength) {
        return std::nullopt;
    }
    for (const QString& character : characters) {
        if (isWhiteSpaceCharacter(character)) {
            return std::nullopt;
        }
    }
    const QString word = unicode::lowercased(trimmed);
    const QStringList lowered = unicode::graphemes(word);
    if (lowered.isEmpty() || !isLetterCharacter(lowered.front())) {
        return std::nullopt;
    }
    for (const QString& character : lowered) {
        if (!isLetterCharacter(character) && !innerAllowed().contains(character)) {
            return std::nullopt;
        }
    }
    // The dictionary writes its headwords with the straight apostrophe; text
    // set by a word processor has the typographic one ("don’t").
    const QString straight = QString(word).replace(QChar(0x2019), QLatin1Char('\''));
    Normalized result { straight, std::nullopt };
    if (straight.endsWith(QStringLiteral("'s"))) {
        result.withoutPossessive = unicode::graphemePrefix(straight, lowered.size() - 2);
    }
    return result;
}

std::optional<QString> lemma(QStringView word)
{
    const std::optional<QString> base = WordNetLemmatizer::shared().lemma(word);
    if (!base) {
        return std::nullopt;
    }
    const QString lowered = unicode::lowercased(*base);
    if (lowered.isEmpty() || lowered == word) {
        return std::nullopt;
    }
    return lowered;
}

std::optional<QString> resolve(QStringView text, const std::function<bool(const QString&)>& contains)
{
    const std::optional<Normalized> normalized = normalize(text);
    if (!normalized) {
        return std::nullopt;
    }
    if (contains(normalized->word)) {
        return normalized->word;
    }
    if (normalized->withoutPossessive && contains(*normalized->withoutPossessive)) {
        return normalized->withoutPossessive;
    }
    const std::optional<QString> base = lemma(normalized->withoutPossessive.value_or(normalized->word));
    if (base && contains(*base)) {
        return base;
    }
    return std::nullopt;
}

} // namespace qelt::Normalizer
