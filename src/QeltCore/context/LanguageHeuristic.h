#pragma once

// A stateless classifier that tells from character classes alone whether a
// text is Chinese, English, mixed or something else, and sorts a text into one
// of five length buckets. It needs no platform service, so the selection reader
// asks the system recogniser only when this answers `other`.

#include "QeltCore/context/SelectionLanguage.h"

#include <QString>
#include <QStringView>

namespace qelt::LanguageHeuristic
{

// Shares a text's script must exceed (strictly) to count as that script.
inline constexpr double cjkThreshold = 0.6;
inline constexpr double latinThreshold = 0.9;

// Kana, CJK ideographs (with extension B and the compatibility block) and
// Hangul syllables.
bool isCJK(char32_t scalar);
// A to Z, a to z and U+00C0 to U+017F.
bool isLatin(char32_t scalar);

// Walks the Unicode scalars of the text (not its characters); white space,
// punctuation, symbols and decimal digits do not count.
SelectionLanguage detect(QStringView text);

// "xs", "s", "m", "l" or "xl" by the number of user-perceived characters.
QString lengthBucket(QStringView text);

} // namespace qelt::LanguageHeuristic
