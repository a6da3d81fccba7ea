#pragma once

// Unicode semantics on ICU. "Characters" throughout the system are
// user-perceived characters (extended grapheme clusters: an emoji sequence, or
// a carriage return followed by a line feed, is one character). Offsets and
// lengths of QStrings stay in UTF-16 units; these helpers convert.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <unicode/unistr.h>

#include <optional>
#include <utility>
#include <vector>

namespace qelt::unicode
{

// A read-only ICU view of the string's UTF-16 buffer (no copy). The QString
// must outlive the returned object.
icu::UnicodeString alias(QStringView text);
QString fromIcu(const icu::UnicodeString& text);

// ---- grapheme clusters ------------------------------------------------------
// UTF-16 offsets of every cluster boundary, from 0 to text.size() inclusive.
std::vector<qsizetype> graphemeBoundaries(QStringView text);
qsizetype graphemeCount(QStringView text);
QStringList graphemes(QStringView text);
// The first / last n characters (all of the text when it is shorter).
QString graphemePrefix(QStringView text, qsizetype n);
QString graphemeSuffix(QStringView text, qsizetype n);
// Characters [from, from + n) (clamped).
QString graphemeSlice(QStringView text, qsizetype from, qsizetype n);

// ---- scalars ------------------------------------------------------------------
// The Unicode scalar values of the text; a lone surrogate becomes U+FFFD.
std::vector<char32_t> scalars(QStringView text);
QString fromScalar(char32_t scalar);

// ---- properties -------------------------------------------------------------
// General category as ICU's UCharCategory value (U_SPACE_SEPARATOR, …).
int generalCategory(char32_t c);
bool isWhiteSpace(char32_t c); // the White_Space property (space, tab, line breaks, NBSP, …)
bool isNewline(char32_t c); // LF, VT, FF, CR, NEL, LS, PS
bool isSpaceSeparator(char32_t c); // Zs
bool isLineSeparator(char32_t c); // Zl
bool isParagraphSeparator(char32_t c); // Zp
bool isPunctuation(char32_t c); // P*
bool isSymbol(char32_t c); // S*
bool isDecimalDigit(char32_t c); // Nd
bool isLetter(char32_t c); // L*
bool isAlphabetic(char32_t c); // the Alphabetic property
bool isHan(char32_t c); // Script=Han
// Numeric type: none, decimal, digit or numeric (ICU's UNumericType values 0..3).
int numericType(char32_t c);
bool hasNumericValue(char32_t c);

// Character-level tests in the sense of a user-perceived character: the
// property of its first scalar, white space / new line when every scalar has it.
bool isWhiteSpaceCharacter(QStringView character);

// ---- case and normalisation -------------------------------------------------
// Full, locale-independent lower-casing (ß stays ß, İ becomes i̇).
QString lowercased(QStringView text);
// Full case folding (ß becomes ss).
QString caseFolded(QStringView text);
QString nfc(QStringView text);
// Compares by Unicode scalar values (code point order, not UTF-16 order).
int compareScalars(QStringView a, QStringView b);
// Canonical equivalence: equal after NFC.
bool canonicallyEqual(QStringView a, QStringView b);
// Ordering of file names and similar keys: scalar order after NFC.
bool lessByScalarsAfterNfc(const QString& a, const QString& b);

// Trims white space and line breaks (White_Space) from both ends.
QString trimmed(QStringView text);
// The same part of the text, as a view of it (no copy).
QStringView trimmedView(QStringView text);

// ---- a field's text as accessibility gives it ---------------------------------
// Whether an accessibility layer may put the character into the text it gives
// of a field that the field itself does not hold: Firefox adds U+FEFF after an
// emoji and gives U+FFFC for an embedded object; zero-width spaces, joiners
// and the word joiner are nothing the user reads either.
bool isAddedByAccessibility(char16_t c);
// Whether the character is a mark an accessibility layer puts into a field's
// text where the field holds no character the user wrote: Firefox's U+FEFF
// after an emoji, U+FFFC in place of an embedded object.
bool isMarkOfAccessibility(char16_t c);
// A text read through accessibility as the field holds it, for whatever goes
// on from it (the model, the records, the capsule's checks): the marks above
// left out. Zero-width spaces and joiners stay, as the user may have written
// them (the joiner inside 👩‍💻, the non-joiner of Persian words).
QString withoutAccessibilityMarks(QString text);
// The form in which a field's text as accessibility gives it, and a text
// copied from the field or written into it, are compared: line breaks in one
// form (CR LF, CR, U+2028 and U+2029 become LF), a no-break space as a space
// (an application's copy may give a space where the field holds U+00A0), the
// characters above left out, white space around it trimmed. Only the
// comparison sees this form: the field's own characters are never changed
// into it. A field may hold a megabyte: the text is copied only where it
// changes.
QString comparableFieldText(QString text);

// A selection's text as it was read, and as the field holds it: the white
// space at either end that was set aside (the line break a triple-clicked
// line takes with it in some applications, the space a double-clicked word
// does) and what goes on to the model between them. A write in place of the
// selection puts the answer between the two, so that what was set aside
// stays in the field where it was.
struct SetAside {
    QString before;
    QString core;
    QString after;

    static SetAside of(const QString& text);
    QString around(const QString& answer) const
    {
        return before + answer + after;
    }
    bool operator==(const SetAside&) const = default;
};
// Where `part` stands in a field's text as accessibility gives it, the two
// compared in the form above: the stretch of the field (its start and length,
// in the field's own offsets) that reads as `part`, with the white space
// `part` has around it where the field has it there too. Nothing where `part`
// is not there, is there more than once (no one can tell which is meant), or
// is nothing but white space.
std::optional<std::pair<qsizetype, qsizetype>> findOnceInFieldText(const QString& field, const QString& part);

} // namespace qelt::unicode
