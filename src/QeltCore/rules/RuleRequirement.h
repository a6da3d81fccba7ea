#pragma once

// Requirement tokens of a rule ("url", "!cut", "option-mode=formal"): parsed
// into clauses and tested against the selection and the rule's working text.
// The extraction requirements (url, isurl, email, path) narrow the working
// text to what they found, so the next requirement and the rule's regular
// expression see only that piece. Everything here is stateless; a token that
// means nothing is ignored.

#include "QeltCore/context/ContextSnapshot.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <map>
#include <optional>

namespace qelt
{

class LinkScans;

struct Requirement {
    enum class Kind {
        option,
        text,
        cut,
        paste,
        url,
        isurl,
        urls,
        email,
        emails,
        path,
        formatting,
    };

    Kind kind = Kind::text;
    QString name; // option only
    QString value; // option only

    static Requirement option(QString name, QString value)
    {
        return { Kind::option, std::move(name), std::move(value) };
    }

    // The requirement a token names (trimmed, lower-cased), or none.
    static std::optional<Requirement> fromToken(QStringView token);

    // True for url, isurl, email and path: the cases that hand back a narrowed text.
    bool narrowsWorkingText() const;

    bool operator==(const Requirement&) const = default;
};

struct RequirementClause {
    Requirement requirement;
    bool negated = false;

    // Leading "!" flip the negation ("!!url" is url); none when the rest names nothing.
    static std::optional<RequirementClause> fromToken(QStringView token);

    bool operator==(const RequirementClause&) const = default;
};

struct RuleEnvironment {
    std::map<QString, QString> options; // tested by "option-" tokens, keyed by option name
    // Whether a file or folder exists; must be callable from any thread.
    std::function<bool(const QString&)> fileExists = [](const QString&) { return false; };

    // No options; no file exists.
    static const RuleEnvironment& empty();
};

namespace RequirementChecker
{

struct Outcome {
    bool passed = false;
    std::optional<QString> narrowedText;

    bool operator==(const Outcome&) const = default;
};

// A bare requirement against the selection and the working text.
// `scans`, when given, holds the link scans of the evaluation in progress.
Outcome evaluate(const Requirement& requirement, const std::optional<SelectionInfo>& selection,
    const QString& workingText, const RuleEnvironment& environment, LinkScans* scans = nullptr);

// A clause: a negated clause inverts the test and never narrows.
Outcome check(const RequirementClause& clause, const std::optional<SelectionInfo>& selection,
    const QString& workingText, const RuleEnvironment& environment, LinkScans* scans = nullptr);

} // namespace RequirementChecker

} // namespace qelt
