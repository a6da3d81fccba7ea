#pragma once

// Turns a selected piece of text into the key under which the dictionary
// stores a headword: one word, without surrounding punctuation, lower-cased,
// with a second form without an English possessive ending, and, when neither
// is in the dictionary, the word's base form. It also decides what counts as a
// single word at all: inner white space, digits or other punctuation never do.
// "Characters" here are user-perceived characters (grapheme clusters).

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace qelt::Normalizer
{

// The longest accepted word, in characters, counted after trimming.
inline constexpr qsizetype maxWordLength = 32;

struct Normalized {
    QString word; // lower-cased
    std::optional<QString> withoutPossessive; // without a final "'s" (or "’s")

    bool operator==(const Normalized&) const = default;
};

// The one acceptable word in the text, or nothing.
std::optional<Normalized> normalize(QStringView text);

// The base form of a lower-case word (WordNet), lower-cased; nothing when none
// is known or it is the word itself.
std::optional<QString> lemma(QStringView word);

// The first of the word, its possessive-free form and the lemma (of the
// possessive-free form when there is one) that the predicate accepts.
std::optional<QString> resolve(QStringView text, const std::function<bool(const QString&)>& contains);

// Removes the trim set's characters from both ends.
QString trim(QStringView text);

} // namespace qelt::Normalizer
