#pragma once

// Turns text broken into lines (recognised screen text, or a selection with
// hard line breaks) back into paragraphs: the lines of one paragraph are joined
// with a blank, or with nothing between two East Asian characters; a hyphen
// that split a word is removed; a line break after a sentence end and before a
// list item stays. All tests work on user-perceived characters.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace qelt::TextReflow
{

// The lines joined into one paragraph, keeping the breaks that matter. Blank
// lines are skipped and make no paragraph break.
QString join(const QStringList& lines);

// The same for a text with line breaks, paragraph by paragraph: paragraphs are
// separated by two line feeds in a row, and stay so separated.
QString join(QStringView text);

// Whether a (trimmed) line starts a new list item: a list marker and white
// space, or one to three numerals, an item terminator and white space.
bool startsNewListItem(QStringView line);

// Hiragana, katakana, CJK ideographs and Hangul syllables, by the character's
// first scalar.
bool isCJK(QStringView character);

// A letter that is not East Asian: Latin, Greek, Cyrillic…
bool isWesternLetter(QStringView character);

} // namespace qelt::TextReflow
