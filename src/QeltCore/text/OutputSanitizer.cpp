#include "QeltCore/text/OutputSanitizer.h"

#include "QeltCore/Unicode.h"
#include "QeltCore/text/CharacterScan.h"

#include <QStringList>

#include <unicode/uchar.h>

#include <array>
#include <optional>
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

// Trimming works on whole characters: a carriage return with its line feed
// is one white-space character, a blank carrying a combining mark is none.
QStringView trimWhiteSpace(QStringView text)
{
    return text::trimWhole(text, isWhiteSpace);
}

QStringView trimWhiteSpaceAndLineBreaks(QStringView text)
{
    return text::trimWhole(text, isWhiteSpaceOrLineBreak);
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

// The last such line feed, searched from the end.
qsizetype lastLineFeed(QStringView text)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
            return i;
        }
    }
    return -1;
}

// Only the first and the last line decide: a long answer is not split into
// all its lines.
QStringView stripCodeFence(QStringView text)
{
    const qsizetype firstBreak = lineFeedFrom(text, 0);
    if (firstBreak < 0) {
        return text;
    }
    const qsizetype lastBreak = lastLineFeed(text);
    if (!trimWhiteSpace(text.left(firstBreak)).startsWith(u"```")
        || trimWhiteSpace(text.mid(lastBreak + 1)) != u"```") {
        return text;
    }
    const qsizetype innerStart = firstBreak + 1;
    const qsizetype innerEnd = lastBreak; // before the closing line's line feed
    if (innerEnd <= innerStart) {
        return {};
    }
    return trimWhiteSpaceAndLineBreaks(text.mid(innerStart, innerEnd - innerStart));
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

// Where the first n characters of the text end. Character boundaries before
// an offset do not depend on what follows it by more than one character, so a
// window of the text's start is enough unless its characters are very long.
qsizetype endOfCharacters(QStringView text, qsizetype n)
{
    for (qsizetype window = 256;; window *= 4) {
        const bool whole = window >= text.size();
        const std::vector<qsizetype> bounds = unicode::graphemeBoundaries(whole ? text : text.left(window));
        const auto k = static_cast<size_t>(n);
        if (k < bounds.size() && (whole || bounds[k] + 1 < window)) {
            return bounds[k];
        }
        if (whole) {
            return text.size();
        }
    }
}

// The longest label with its colon is 27 characters: a probe of the line's
// start is all the labels ever look at.
constexpr qsizetype probeWindow = 128;

// Every label with each of its colons, in the order they are tried: made
// once, not on each of a streamed answer's cleanings.
const std::vector<QString>& labelsWithColons()
{
    static const std::vector<QString> labels = [] {
        std::vector<QString> all;
        for (const std::u16string_view prefix : noisePrefixes) {
            for (const char16_t colon : colons) {
                QString candidate = QString::fromUtf16(prefix.data(), static_cast<qsizetype>(prefix.size()));
                candidate.append(QChar(colon));
                all.push_back(std::move(candidate));
            }
        }
        return all;
    }();
    return labels;
}

// The text without the label, when it begins with one.
std::optional<QString> stripNoisePrefix(QStringView text)
{
    const qsizetype lf = lineFeedFrom(text, 0);
    const QStringView firstLine = lf < 0 ? text : text.left(lf);
    const QStringView remainder = lf < 0 ? QStringView() : text.mid(lf);

    // The probe: the line's start, lower-cased, without leading white space.
    const QStringView lineStart = trimWhiteSpace(firstLine);
    qsizetype window = std::min(lineStart.size(), probeWindow);
    if (window < lineStart.size() && lineStart[window - 1].isHighSurrogate()) {
        ++window;
    }
    const QString lowered = unicode::lowercased(lineStart.left(window));
    const QStringView probe = lowered;
    qsizetype candidateCharacters = -1;
    for (const QString& candidate : labelsWithColons()) {
        if (beginsWithCharacters(probe, candidate)) {
            candidateCharacters = unicode::graphemeCount(candidate);
            break;
        }
    }
    if (candidateCharacters < 0) {
        return std::nullopt;
    }
    // The label's characters go from the line as it stood before lower-casing.
    const qsizetype cut = endOfCharacters(firstLine, candidateCharacters);
    QString result = trimWhiteSpace(firstLine.mid(cut)).toString();
    result.append(remainder);
    return trimWhiteSpaceAndLineBreaks(result).toString();
}

// Quotation marks are compared as characters: one that carries a combining
// mark is another character, and so neither opens, closes nor blocks.
QStringView stripWrappingQuotes(QStringView text)
{
    const QStringView view = text;
    const qsizetype n = view.size();
    if (n < 2) {
        return text;
    }
    for (const QuotePair& pair : quotePairs) {
        if (view[0] != QChar(pair.opening) || view[n - 1] != QChar(pair.closing) || !text::standsAlone(view, 0, 1)
            || !text::standsAlone(view, n - 1, 1)) {
            continue;
        }
        for (qsizetype i = 1; i + 1 < n; ++i) {
            const QChar c = view[i];
            if ((c == QChar(pair.opening) || c == QChar(pair.closing)) && text::standsAlone(view, i, 1)) {
                return text;
            }
        }
        return view.mid(1, n - 2);
    }
    return text;
}

// Reasoning models write their thinking first, in a "<think>…</think>" block:
// it is never part of the answer, in either mode. While the block is still
// open (or its opening tag still arriving) there is no answer yet.
std::optional<QStringView> withoutLeadingThinking(QStringView text)
{
    static constexpr QStringView opening = u"<think>";
    static constexpr QStringView closing = u"</think>";
    if (!text.startsWith(opening, Qt::CaseInsensitive)) {
        return opening.startsWith(text, Qt::CaseInsensitive) && !text.isEmpty() ? std::nullopt : std::optional(text);
    }
    const qsizetype end = text.indexOf(closing, opening.size(), Qt::CaseInsensitive);
    if (end < 0) {
        return std::nullopt;
    }
    return trimWhiteSpaceAndLineBreaks(text.mid(end + closing.size()));
}

} // namespace

QString clean(QStringView text, Mode mode)
{
    const std::optional<QStringView> answer = withoutLeadingThinking(trimWhiteSpaceAndLineBreaks(text));
    if (!answer) {
        return QString();
    }
    if (mode == Mode::raw) {
        return answer->toString();
    }
    // Views of the answer all the way, copied once at the end: a long answer
    // is cleaned again and again while it streams.
    QStringView result = stripCodeFence(*answer);
    const std::optional<QString> unlabelled = stripNoisePrefix(result);
    if (unlabelled) {
        result = *unlabelled;
    }
    result = stripWrappingQuotes(result);
    return trimWhiteSpaceAndLineBreaks(result).toString();
}

} // namespace qelt::OutputSanitizer
