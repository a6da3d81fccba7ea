#pragma once

// Regular expressions with ICU's syntax and matching rules over a QString's
// UTF-16 buffer: ranges are UTF-16 offsets, case-insensitive matching uses full
// Unicode case folding. Every match runs under a time limit: a pattern that
// runs past it counts as no match, so a pathological user pattern can never
// freeze the main thread. A compiled IcuRegex is immutable and may be shared
// between threads.

#include <QString>
#include <QStringView>

#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace qelt
{

struct RegexOptions {
    bool caseInsensitive = false;
    bool multiline = false; // ^ and $ at line ends
    bool dotMatchesLineSeparators = false;
    bool unicodeWordBoundaries = false; // \b by ICU's word-break rules
    bool ignoreWhitespaceAndComments = false;
    // Limit in ICU match-engine steps (roughly milliseconds); 0 = none.
    int timeLimit = 500;

    bool operator==(const RegexOptions&) const = default;
};

struct RegexMatch {
    qsizetype start = 0; // UTF-16 offset
    qsizetype length = 0; // UTF-16 units
    // Capture groups 1…n as (start, length); start -1 when the group took no part.
    std::vector<std::pair<qsizetype, qsizetype>> groups;

    qsizetype end() const
    {
        return start + length;
    }
    bool operator==(const RegexMatch&) const = default;
};

class IcuRegex
{
public:
    // Compiles the pattern; the error text is ICU's description with the offset.
    [[nodiscard]] static std::expected<IcuRegex, QString> compile(
        const QString& pattern, const RegexOptions& options = {});

    // Quotes every character that has a meaning in a pattern (safe for any text,
    // including one that holds "\E").
    static QString escape(QStringView literal);

    // The first match inside [from, to) of text (to < 0 means the end). The
    // search sees the whole text for look-around and anchors. A match that runs
    // past the time limit is no match; timedOut (when given) tells.
    std::optional<RegexMatch> firstMatch(
        QStringView text, qsizetype from = 0, qsizetype to = -1, bool* timedOut = nullptr) const;
    // Every match, left to right. The time limit holds for each step from one
    // match to the next; a step that runs out of time ends the list there
    // (the matches before it are kept).
    std::vector<RegexMatch> allMatches(QStringView text, bool* timedOut = nullptr) const;
    bool hasMatch(QStringView text, bool* timedOut = nullptr) const;

    const QString& pattern() const
    {
        return m_pattern;
    }
    const RegexOptions& options() const
    {
        return m_options;
    }

private:
    IcuRegex() = default;

    QString m_pattern;
    RegexOptions m_options;
    std::shared_ptr<const icu::RegexPattern> m_compiled;
};

} // namespace qelt
