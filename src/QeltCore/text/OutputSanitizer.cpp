#include "QeltCore/text/OutputSanitizer.h"

#include "QeltCore/Unicode.h"

#include <QStringList>

#include <unicode/uchar.h>

#include <array>
#include <vector>

namespace qelt::OutputSanitizer
{

namespace
{

// Labels models put before their answer, tried in this order; each counts only
// when a colon follows it directly.
constexpr std::array<std::u16string_view, 17> noisePrefixes {
    u"改写后",
    u"改写结果",
    u"结果",
    u"翻译",
    u"翻译结果",
    u"译文",
    u"以下是改写后的内容",
    u"以下是",
    u"rewritten",
    u"rewrite",
    u"result",
    u"translation",
    u"translated",
    u"here is the rewritten text",
    u"here's the rewritten text",
    u"here is the translation",
    u"output",
};

constexpr std::array<char16_t, 2> colons { u':', u'\uFF1A' };

struct QuotePair {
    char16_t opening;
    char16_t closing;
};

constexpr std::array<QuotePair, 6> quotePairs { {
    { u'"', u'"' },
    { u'\'', u'\'' },
    { u'\u201C', u'\u201D' },
    { u'\u2018', u'\u2019' },
    { u'\u300C', u'\u300D' },
    { u'\u300E', u'\u300F' },
} };

bool isWhiteSpace(char32_t s)
{
    return s == U'\t' || u_charType(static_cast<UChar32>(s)) == U_SPACE_SEPARATOR;
}

bool isWhiteSpaceOrLineBreak(char32_t s)
{
    if (isWhiteSpace(s) || (s >= 0x0A && s <= 0x0D) || s == 0x85) {
        return true;
    }
    const int type = u_charType(static_cast<UChar32>(s));
    return type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// A user-perceived character counts as white space when every scalar in it
// does: a carriage return with its line feed does, a blank carrying a
// combining mark does not.
template <typename Predicate> bool clusterMatches(QStringView cluster, Predicate predicate)
{
    for (qsizetype i = 0; i < cluster.size(); ++i) {
        char32_t s = cluster[i].unicode();
        if (QChar::isHighSurrogate(s) && i + 1 < cluster.size() && cluster[i + 1].isLowSurrogate()) {
            s = QChar::surrogateToUcs4(cluster[i].unicode(), cluster[i + 1].unicode());
            ++i;
        }
        if (!predicate(s)) {
            return false;
        }
    }
    return true;
}

// Trims whole characters from both ends.
template <typename Predicate> QStringView trimCharacters(QStringView text, Predicate predicate)
{
    if (text.isEmpty()) {
        return text;
    }
    const std::vector<qsizetype> bounds = unicode::graphemeBoundaries(text);
    size_t first = 0;
    size_t last = bounds.size() - 1; // clusters [first, last)
    while (first < last && clusterMatches(text.mid(bounds[first], bounds[first + 1] - bounds[first]), predicate)) {
        ++first;
    }
    while (last > first && clusterMatches(text.mid(bounds[last - 1], bounds[last] - bounds[last - 1]), predicate)) {
        --last;
    }
    return text.mid(bounds[first], bounds[last] - bounds[first]);
}

QStringView trimWhiteSpace(QStringView text)
{
    return trimCharacters(text, isWhiteSpace);
}

QStringView trimWhiteSpaceAndLineBreaks(QStringView text)
{
    return trimCharacters(text, isWhiteSpaceOrLineBreak);
}

// The offset of the first line feed that is a character of its own; a line
// feed right after a carriage return belongs to that character and ends no
// line. -1 when there is none.
qsizetype lineFeedFrom(QStringView text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
            return i;
        }
    }
    return -1;
}

std::vector<QStringView> splitLines(QStringView text)
{
    std::vector<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype lf = lineFeedFrom(text, 0); lf >= 0; lf = lineFeedFrom(text, lf + 1)) {
        lines.push_back(text.mid(start, lf - start));
        start = lf + 1;
    }
    lines.push_back(text.mid(start));
    return lines;
}

QString stripCodeFence(const QString& text)
{
    const std::vector<QStringView> lines = splitLines(text);
    if (lines.size() < 2) {
        return text;
    }
    if (!trimWhiteSpace(lines.front()).startsWith(u"```") || trimWhiteSpace(lines.back()) != u"```") {
        return text;
    }
    const qsizetype innerStart = lines[1].data() - text.constData();
    const qsizetype innerEnd = lines.back().data() - text.constData() - 1; // before the closing line's line feed
    if (innerEnd <= innerStart) {
        return {};
    }
    return trimWhiteSpaceAndLineBreaks(QStringView(text).mid(innerStart, innerEnd - innerStart)).toString();
}

// Whether the probe begins with the candidate as whole characters: "结果：" is
// no prefix of a probe whose colon carries a combining mark.
bool beginsWithCharacters(QStringView probe, QStringView candidate)
{
    if (!probe.startsWith(candidate)) {
        return false;
    }
    if (probe.size() == candidate.size()) {
        return true;
    }
    const std::vector<qsizetype> bounds = unicode::graphemeBoundaries(probe.left(candidate.size() + 8));
    return std::find(bounds.begin(), bounds.end(), candidate.size()) != bounds.end();
}

QString stripNoisePrefix(const QString& text)
{
    const qsizetype lf = lineFeedFrom(text, 0);
    const QStringView firstLine = lf < 0 ? QStringView(text) : QStringView(text).left(lf);
    const QStringView remainder = lf < 0 ? QStringView() : QStringView(text).mid(lf);

    const QString lowered = unicode::lowercased(firstLine);
    const QStringView probe = trimWhiteSpace(lowered);
    qsizetype candidateCharacters = -1;
    for (const std::u16string_view prefix : noisePrefixes) {
        for (const char16_t colon : colons) {
            QString candidate = QString::fromUtf16(prefix.data(), static_cast<qsizetype>(prefix.size()));
            candidate.append(QChar(colon));
            if (beginsWithCharacters(probe, candidate)) {
                candidateCharacters = unicode::graphemeCount(candidate);
                break;
            }
        }
        if (candidateCharacters >= 0) {
            break;
        }
    }
    if (candidateCharacters < 0) {
        return text;
    }
    const std::vector<qsizetype> bounds = unicode::graphemeBoundaries(firstLine);
    const size_t cut = std::min(static_cast<size_t>(candidateCharacters), bounds.size() - 1);
    QString result = trimWhiteSpace(firstLine.mid(bounds[cut])).toString();
    result.append(remainder);
    return trimWhiteSpaceAndLineBreaks(result).toString();
}

QString stripWrappingQuotes(const QString& text)
{
    const std::vector<qsizetype> bounds = unicode::graphemeBoundaries(text);
    const size_t count = bounds.size() - 1;
    if (count < 2) {
        return text;
    }
    const QStringView view(text);
    const QStringView first = view.mid(bounds[0], bounds[1] - bounds[0]);
    const QStringView last = view.mid(bounds[count - 1], bounds[count] - bounds[count - 1]);
    for (const QuotePair& pair : quotePairs) {
        if (first != QStringView(&pair.opening, 1) || last != QStringView(&pair.closing, 1)) {
            continue;
        }
        for (size_t k = 1; k + 1 < count; ++k) {
            const QStringView character = view.mid(bounds[k], bounds[k + 1] - bounds[k]);
            if (character == QStringView(&pair.opening, 1) || character == QStringView(&pair.closing, 1)) {
                return text;
            }
        }
        return view.mid(bounds[1], bounds[count - 1] - bounds[1]).toString();
    }
    return text;
}

} // namespace

QString clean(QStringView text, Mode mode)
{
    const QString trimmed = trimWhiteSpaceAndLineBreaks(text).toString();
    if (mode == Mode::raw) {
        return trimmed;
    }
    QString result = stripCodeFence(trimmed);
    result = stripNoisePrefix(result);
    result = stripWrappingQuotes(result);
    return trimWhiteSpaceAndLineBreaks(result).toString();
}

} // namespace qelt::OutputSanitizer
