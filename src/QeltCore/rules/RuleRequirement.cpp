#include "QeltCore/rules/RuleRequirement.h"

#include "QeltCore/Unicode.h"
#include "QeltCore/text/TextExtractor.h"

namespace qelt
{

namespace
{

// Blanks are the Unicode space separators and the tab; line breaks stay.
bool isBlank(char32_t c)
{
    return c == U'\t' || unicode::isSpaceSeparator(c);
}

QStringView trimBlanks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end) {
        char32_t c = text[start].unicode();
        qsizetype width = 1;
        if (text[start].isHighSurrogate() && start + 1 < end && text[start + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[start], text[start + 1]);
            width = 2;
        }
        if (!isBlank(c)) {
            break;
        }
        start += width;
    }
    while (end > start) {
        char32_t c = text[end - 1].unicode();
        qsizetype width = 1;
        if (text[end - 1].isLowSurrogate() && end - 2 >= start && text[end - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(text[end - 2], text[end - 1]);
            width = 2;
        }
        if (!isBlank(c)) {
            break;
        }
        end -= width;
    }
    return text.mid(start, end - start);
}

struct Keyword {
    const char* token;
    Requirement::Kind kind;
};

constexpr Keyword kKeywords[] = {
    { "text", Requirement::Kind::text },
    { "copy", Requirement::Kind::text },
    { "cut", Requirement::Kind::cut },
    { "paste", Requirement::Kind::paste },
    { "url", Requirement::Kind::url },
    { "isurl", Requirement::Kind::isurl },
    { "urls", Requirement::Kind::urls },
    { "email", Requirement::Kind::email },
    { "emails", Requirement::Kind::emails },
    { "path", Requirement::Kind::path },
    { "formatting", Requirement::Kind::formatting },
};

RequirementChecker::Outcome passedWith(std::optional<QString> narrowed = std::nullopt)
{
    return { true, std::move(narrowed) };
}

RequirementChecker::Outcome failed()
{
    return { false, std::nullopt };
}

} // namespace

std::optional<Requirement> Requirement::fromToken(QStringView token)
{
    const QString lowered = unicode::lowercased(trimBlanks(token));
    for (const Keyword& keyword : kKeywords) {
        if (lowered == QLatin1String(keyword.token)) {
            return Requirement { keyword.kind, {}, {} };
        }
    }
    static const QLatin1String prefix("option-");
    if (lowered.startsWith(prefix)) {
        const qsizetype equals = lowered.indexOf(QLatin1Char('='), prefix.size());
        if (equals >= 0) {
            QString name = lowered.mid(prefix.size(), equals - prefix.size());
            if (!name.isEmpty()) {
                return Requirement::option(std::move(name), lowered.mid(equals + 1));
            }
        }
    }
    return std::nullopt;
}

bool Requirement::narrowsWorkingText() const
{
    return kind == Kind::url || kind == Kind::isurl || kind == Kind::email || kind == Kind::path;
}

std::optional<RequirementClause> RequirementClause::fromToken(QStringView token)
{
    QStringView rest = trimBlanks(token);
    bool negated = false;
    while (rest.startsWith(u'!')) {
        rest = rest.mid(1);
        negated = !negated;
    }
    auto requirement = Requirement::fromToken(rest);
    if (!requirement) {
        return std::nullopt;
    }
    return RequirementClause { std::move(*requirement), negated };
}

const RuleEnvironment& RuleEnvironment::empty()
{
    static const RuleEnvironment environment;
    return environment;
}

namespace RequirementChecker
{

Outcome evaluate(const Requirement& requirement, const std::optional<SelectionInfo>& selection,
    const QString& workingText, const RuleEnvironment& environment, LinkScans* scans)
{
    using Kind = Requirement::Kind;
    switch (requirement.kind) {
    case Kind::text:
        return selection && !selection->text.isEmpty() ? passedWith() : failed();
    case Kind::cut:
        return selection && selection->isEditable ? passedWith() : failed();
    case Kind::paste:
        return selection && selection->canPaste ? passedWith() : failed();
    case Kind::formatting:
        return selection && selection->supportsFormatting ? passedWith() : failed();
    case Kind::url: {
        const QStringList found = TextExtractor::urls(workingText, scans);
        return found.isEmpty() ? failed() : passedWith(found.front());
    }
    case Kind::isurl: {
        auto whole = TextExtractor::wholeStringURL(workingText, scans);
        return whole ? passedWith(*whole) : failed();
    }
    case Kind::urls:
        return TextExtractor::urls(workingText, scans).size() >= 2 ? passedWith() : failed();
    case Kind::email: {
        const QStringList found = TextExtractor::emails(workingText, scans);
        return found.isEmpty() ? failed() : passedWith(found.front());
    }
    case Kind::emails:
        return TextExtractor::emails(workingText, scans).size() >= 2 ? passedWith() : failed();
    case Kind::path: {
        auto found = TextExtractor::path(workingText);
        if (!found || !environment.fileExists || !environment.fileExists(*found)) {
            return failed();
        }
        return passedWith(*found);
    }
    case Kind::option: {
        auto it = environment.options.find(requirement.name);
        if (it == environment.options.end()) {
            return failed();
        }
        return unicode::lowercased(it->second) == requirement.value ? passedWith() : failed();
    }
    }
    return failed();
}

Outcome check(const RequirementClause& clause, const std::optional<SelectionInfo>& selection,
    const QString& workingText, const RuleEnvironment& environment, LinkScans* scans)
{
    Outcome outcome = evaluate(clause.requirement, selection, workingText, environment, scans);
    if (!clause.negated) {
        return outcome;
    }
    return { !outcome.passed, std::nullopt };
}

} // namespace RequirementChecker

} // namespace qelt
