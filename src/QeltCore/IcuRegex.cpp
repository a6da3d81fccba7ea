#include "QeltCore/IcuRegex.h"

#include "QeltCore/Unicode.h"

#include <unicode/regex.h>

namespace qelt
{

namespace
{

uint32_t flagsOf(const RegexOptions& options)
{
    uint32_t flags = 0;
    if (options.caseInsensitive) {
        flags |= UREGEX_CASE_INSENSITIVE;
    }
    if (options.multiline) {
        flags |= UREGEX_MULTILINE;
    }
    if (options.dotMatchesLineSeparators) {
        flags |= UREGEX_DOTALL;
    }
    if (options.unicodeWordBoundaries) {
        flags |= UREGEX_UWORD;
    }
    if (options.ignoreWhitespaceAndComments) {
        flags |= UREGEX_COMMENTS;
    }
    return flags;
}

RegexMatch matchOf(icu::RegexMatcher& matcher, UErrorCode& status)
{
    RegexMatch match;
    match.start = matcher.start(status);
    match.length = matcher.end(status) - match.start;
    const int32_t groups = matcher.groupCount();
    match.groups.reserve(static_cast<size_t>(groups));
    for (int32_t g = 1; g <= groups; ++g) {
        const int32_t s = matcher.start(g, status);
        const int32_t e = matcher.end(g, status);
        match.groups.emplace_back(s, s < 0 ? 0 : e - s);
    }
    return match;
}

} // namespace

std::expected<IcuRegex, QString> IcuRegex::compile(const QString& pattern, const RegexOptions& options)
{
    UParseError parseError {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString source = unicode::alias(pattern);
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(source, flagsOf(options), parseError, status));
    if (U_FAILURE(status) || !compiled) {
        return std::unexpected(QStringLiteral("%1 (line %2, offset %3)")
                                   .arg(QString::fromLatin1(u_errorName(status)))
                                   .arg(parseError.line)
                                   .arg(parseError.offset));
    }
    IcuRegex regex;
    regex.m_pattern = pattern;
    regex.m_options = options;
    regex.m_compiled = std::shared_ptr<const icu::RegexPattern>(std::move(compiled));
    return regex;
}

QString IcuRegex::escape(QStringView literal)
{
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}-/#&~!\"'<>=:,@%`;");
    QString result;
    result.reserve(literal.size() * 2);
    for (QChar c : literal) {
        if (special.contains(c)) {
            result.append(QLatin1Char('\\'));
            result.append(c);
        } else if (c.unicode() < 0x20 || c.isSpace()) {
            // Control characters and white space by code, so that a comments-mode
            // pattern or a line break cannot change what the pattern means.
            result.append(QStringLiteral("\\x{%1}").arg(c.unicode(), 0, 16));
        } else {
            result.append(c);
        }
    }
    return result;
}

std::optional<RegexMatch> IcuRegex::firstMatch(QStringView text, qsizetype from, qsizetype to, bool* timedOut) const
{
    if (timedOut) {
        *timedOut = false;
    }
    if (!m_compiled) {
        return std::nullopt;
    }
    if (to < 0 || to > text.size()) {
        to = text.size();
    }
    if (from < 0 || from > to) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->matcher(status));
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    icu::UnicodeString input = unicode::alias(text);
    matcher->reset(input);
    matcher->setTimeLimit(m_options.timeLimit, status);
    matcher->useTransparentBounds(true);
    matcher->useAnchoringBounds(false);
    matcher->region(static_cast<int64_t>(from), static_cast<int64_t>(to), status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    const bool found = matcher->find(status);
    if (status == U_REGEX_TIME_OUT) {
        if (timedOut) {
            *timedOut = true;
        }
        return std::nullopt;
    }
    if (U_FAILURE(status) || !found) {
        return std::nullopt;
    }
    RegexMatch match = matchOf(*matcher, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return match;
}

std::vector<RegexMatch> IcuRegex::allMatches(QStringView text, bool* timedOut) const
{
    if (timedOut) {
        *timedOut = false;
    }
    std::vector<RegexMatch> result;
    if (!m_compiled) {
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->matcher(status));
    if (U_FAILURE(status)) {
        return result;
    }
    icu::UnicodeString input = unicode::alias(text);
    matcher->reset(input);
    matcher->setTimeLimit(m_options.timeLimit, status);
    // ICU counts its time from the matcher's last reset, so a plain find()
    // loop would spend one limit on the whole text. Each step restarts the
    // search where the last match ended (find(start) resets the count), and a
    // step that runs out of time ends the scan with the matches found so far.
    const int64_t size = input.length();
    int64_t start = 0;
    while (start <= size) {
        const bool found = matcher->find(start, status);
        if (status == U_REGEX_TIME_OUT) {
            if (timedOut) {
                *timedOut = true;
            }
            break;
        }
        if (U_FAILURE(status) || !found) {
            break;
        }
        RegexMatch match = matchOf(*matcher, status);
        if (U_FAILURE(status)) {
            break;
        }
        start = match.end();
        if (match.length == 0) {
            // An empty match: the next one starts one character later.
            start = start < size ? input.moveIndex32(static_cast<int32_t>(start), 1) : size + 1;
        }
        result.push_back(std::move(match));
    }
    return result;
}

bool IcuRegex::hasMatch(QStringView text, bool* timedOut) const
{
    return firstMatch(text, 0, -1, timedOut).has_value();
}

} // namespace qelt
