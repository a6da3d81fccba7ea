#include "QeltCore/text/TextReflow.h"

#include "QeltCore/Unicode.h"
#include "QeltCore/text/CharacterScan.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

namespace qelt::TextReflow
{

namespace
{

// One-unit characters of the tables; a character matches only when it is that
// character alone (a full stop carrying a combining mark is another one).
bool isOneOf(QStringView character, std::u16string_view members)
{
    return character.size() == 1 && members.find(character[0].unicode()) != std::u16string_view::npos;
}

constexpr std::u16string_view lineEnds = u".。!！?？:：;；…";
constexpr std::u16string_view hyphens = u"-\u2010\u00AD";
constexpr std::u16string_view listMarkers = u"-*\u2022\u00B7\u2023\u25E6\u2013\u2014";
constexpr std::u16string_view itemTerminators = u".)、．";

char32_t firstScalar(QStringView character)
{
    if (character.isEmpty()) {
        return 0;
    }
    const char16_t u = character[0].unicode();
    if (QChar::isHighSurrogate(u) && character.size() > 1 && character[1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(u, character[1].unicode());
    }
    return QChar::isSurrogate(u) ? 0xFFFD : u;
}

bool isCJKScalar(char32_t s)
{
    return (s >= 0x3040 && s <= 0x30FF) || (s >= 0x3400 && s <= 0x4DBF) || (s >= 0x4E00 && s <= 0x9FFF)
        || (s >= 0xAC00 && s <= 0xD7AF) || (s >= 0xF900 && s <= 0xFAFF);
}

bool isHorizontalWhiteSpace(char32_t s)
{
    return s == U'\t' || u_charType(static_cast<UChar32>(s)) == U_SPACE_SEPARATOR;
}

bool isNumeral(QStringView character)
{
    return unicode::numericType(firstScalar(character)) != U_NT_NONE;
}

// The first characters of a line, enough to tell a list item (at most five
// characters: three numerals, a terminator and white space). Boundaries are
// taken over a window of the line's start, which gives them exactly as long as
// six characters fit into it.
struct Characters {
    QStringView text;
    std::vector<qsizetype> bounds;

    explicit Characters(QStringView t)
        : text(t)
    {
        constexpr qsizetype window = 64;
        if (t.size() > window) {
            bounds = unicode::graphemeBoundaries(t.left(window));
            if (bounds.size() >= 7) {
                bounds.resize(7);
                return;
            }
        }
        bounds = unicode::graphemeBoundaries(t);
    }
    qsizetype count() const
    {
        return static_cast<qsizetype>(bounds.size()) - 1;
    }
    QStringView at(qsizetype k) const
    {
        const auto i = static_cast<size_t>(k);
        return text.mid(bounds[i], bounds[i + 1] - bounds[i]);
    }
};

bool startsNewListItem(const Characters& line)
{
    if (line.count() >= 2 && isOneOf(line.at(0), listMarkers) && unicode::isWhiteSpaceCharacter(line.at(1))) {
        return true;
    }
    qsizetype numerals = 0;
    while (numerals < line.count() && numerals < 4 && isNumeral(line.at(numerals))) {
        ++numerals;
    }
    if (numerals < 1 || numerals > 3 || numerals + 2 > line.count()) {
        return false;
    }
    return isOneOf(line.at(numerals), itemTerminators) && unicode::isWhiteSpaceCharacter(line.at(numerals + 1));
}

// Where the last character of the text joined so far begins, and the one
// before it (-1 when there is none). Boundaries are recomputed only from a
// known boundary near the end, so joining many lines stays linear in their
// length; character boundaries after a true boundary do not depend on what
// comes before it.
struct TailState {
    qsizetype last = -1;
    qsizetype beforeLast = -1;

    qsizetype anchor() const
    {
        return beforeLast >= 0 ? beforeLast : std::max<qsizetype>(last, 0);
    }

    void refresh(const QString& text, qsizetype from)
    {
        const auto bounds = unicode::graphemeBoundaries(QStringView(text).mid(from));
        const size_t clusters = bounds.size() - 1;
        if (clusters >= 2) {
            last = from + bounds[clusters - 1];
            beforeLast = from + bounds[clusters - 2];
        } else if (from == 0 || clusters == 0) {
            last = clusters == 0 ? -1 : from;
            beforeLast = -1;
        } else {
            // Everything from the anchor on formed one character: look again
            // from the start.
            refresh(text, 0);
        }
    }
};

} // namespace

bool isCJK(QStringView character)
{
    return isCJKScalar(firstScalar(character));
}

bool isWesternLetter(QStringView character)
{
    const char32_t s = firstScalar(character);
    return !character.isEmpty() && unicode::isLetter(s) && !isCJKScalar(s);
}

bool startsNewListItem(QStringView line)
{
    return startsNewListItem(Characters(line));
}

QString join(const QStringList& lines)
{
    QString result;
    TailState tail;
    bool haveResult = false;
    for (const QString& raw : lines) {
        // Horizontal white space (space separators, the ideographic space among
        // them, and the tab; not line breaks) goes from both ends.
        const QStringView trimmed = text::trimWhole(raw, isHorizontalWhiteSpace);
        if (trimmed.isEmpty()) {
            continue;
        }
        if (!haveResult) {
            result = trimmed.toString();
            tail.refresh(result, 0);
            haveResult = true;
            continue;
        }
        const Characters line(trimmed);
        const QStringView lineFirst = line.at(0);

        const qsizetype lastStart = tail.last;
        const qsizetype beforeLastStart = tail.beforeLast;
        const qsizetype anchor = tail.anchor();
        const QStringView resultLast = QStringView(result).mid(lastStart);

        if (isOneOf(resultLast, lineEnds) || startsNewListItem(line)) {
            result.append(u'\n');
            result.append(trimmed);
        } else if (isOneOf(resultLast, hyphens) && beforeLastStart >= 0
            && isWesternLetter(QStringView(result).mid(beforeLastStart, lastStart - beforeLastStart))
            && isWesternLetter(lineFirst)) {
            // A word split at the line end: join it again without the hyphen.
            result.truncate(lastStart);
            result.append(trimmed);
        } else {
            if (!(isCJK(resultLast) && isCJK(lineFirst))) {
                result.append(u' ');
            }
            result.append(trimmed);
        }
        tail.refresh(result, anchor);
    }
    return result;
}

QString join(QStringView text)
{
    QString normalised = text.toString();
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');

    QStringList paragraphs;
    for (const QString& paragraph : normalised.split(QStringLiteral("\n\n"))) {
        QString joined = join(paragraph.split(u'\n'));
        if (!joined.isEmpty()) {
            paragraphs.append(std::move(joined));
        }
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace qelt::TextReflow
