#pragma once

// Character-exact scanning without a break iterator, for the text utilities
// that run over a whole streamed answer or every recognised line. A white-space
// scalar or a quotation mark is a user-perceived character of its own unless a
// prepended mark comes before it or an extending mark after it; checking those
// two neighbours is exact and costs nothing, where walking every character
// boundary of the text would cost a full pass.

#include <QStringView>

#include <unicode/uchar.h>

namespace qelt::text
{

// The scalar at UTF-16 offset i; width receives its length in code units. A
// lone surrogate reads as U+FFFD.
inline char32_t scalarAt(QStringView text, qsizetype i, qsizetype* width = nullptr)
{
    const char16_t u = text[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        if (width) {
            *width = 2;
        }
        return QChar::surrogateToUcs4(u, text[i + 1].unicode());
    }
    if (width) {
        *width = 1;
    }
    return QChar::isSurrogate(u) ? 0xFFFD : u;
}

// The scalar that ends just before UTF-16 offset i (i > 0).
inline char32_t scalarBefore(QStringView text, qsizetype i, qsizetype* width = nullptr)
{
    const char16_t u = text[i - 1].unicode();
    if (QChar::isLowSurrogate(u) && i >= 2 && text[i - 2].isHighSurrogate()) {
        if (width) {
            *width = 2;
        }
        return QChar::surrogateToUcs4(text[i - 2].unicode(), u);
    }
    if (width) {
        *width = 1;
    }
    return QChar::isSurrogate(u) ? 0xFFFD : u;
}

// Joins the character before it (combining marks, joiners, spacing marks).
inline bool extendsPrevious(char32_t s)
{
    const int gcb = u_getIntPropertyValue(static_cast<UChar32>(s), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return gcb == U_GCB_EXTEND || gcb == U_GCB_ZWJ || gcb == U_GCB_SPACING_MARK;
}

inline bool isPrepend(char32_t s)
{
    return u_getIntPropertyValue(static_cast<UChar32>(s), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND;
}

inline bool isControl(char32_t s)
{
    const int gcb = u_getIntPropertyValue(static_cast<UChar32>(s), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return gcb == U_GCB_CONTROL || gcb == U_GCB_CR || gcb == U_GCB_LF;
}

// Whether the scalar at [i, i + width) is a character on its own. Valid for
// scalars that are neither extending, prepended, regional indicators nor
// pictographs, such as white space and punctuation; a carriage return and a
// line feed in a row are one character.
inline bool standsAlone(QStringView text, qsizetype i, qsizetype width)
{
    const char32_t s = scalarAt(text, i);
    const bool control = isControl(s);
    if (i > 0) {
        const char32_t before = scalarBefore(text, i);
        if (s == U'\n' && before == U'\r') {
            return false;
        }
        if (!control && isPrepend(before)) {
            return false;
        }
    }
    if (i + width < text.size()) {
        const char32_t after = scalarAt(text, i + width);
        if (s == U'\r' && after == U'\n') {
            return false;
        }
        if (!control && after >= 0x80 && extendsPrevious(after)) {
            return false;
        }
    }
    return true;
}

// Trims, from both ends, whole characters made only of scalars for which
// predicate holds. The predicate must accept only white-space scalars (space
// separators and controls), and accept a carriage return exactly when it
// accepts a line feed.
template <typename Predicate> QStringView trimWhole(QStringView text, Predicate predicate)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        qsizetype width = 1;
        const char32_t s = scalarAt(text, begin, &width);
        if (!predicate(s)) {
            break;
        }
        if (s == U'\r' && begin + 1 < end && text[begin + 1] == u'\n') {
            begin += 2;
            continue;
        }
        if (!standsAlone(text, begin, width)) {
            break;
        }
        begin += width;
    }
    while (end > begin) {
        qsizetype width = 1;
        const char32_t s = scalarBefore(text, end, &width);
        if (!predicate(s)) {
            break;
        }
        if (s == U'\n' && end - 1 > begin && text[end - 2] == u'\r') {
            end -= 2;
            continue;
        }
        if (!standsAlone(text, end - width, width)) {
            break;
        }
        end -= width;
    }
    return text.mid(begin, end - begin);
}

} // namespace qelt::text
