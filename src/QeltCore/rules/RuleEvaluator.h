#pragma once

// Decides which of the user's rules apply to a selection: either one silent
// rule silences it, or every matching rule comes back with the working text it
// picked, the glossary terms of the selection and its score, best first.
// Compiled patterns live in a cache shared by every copy of an evaluator;
// patterns come from files people share, so each match runs under the regex
// time limit and a pattern that runs past it simply does not match.

#include "QeltCore/IcuRegex.h"
#include "QeltCore/context/ContextSnapshot.h"
#include "QeltCore/glossary/GlossaryMatcher.h"
#include "QeltCore/glossary/GlossaryTerm.h"
#include "QeltCore/rules/Rule.h"
#include "QeltCore/rules/RuleRequirement.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

namespace qelt
{

class LinkScans;

struct RuleMatch {
    Rule rule;
    QString input; // the selected text narrowed by requirements and regex
    QList<GlossaryTerm> glossaryHits; // terms found in the whole selected text
    double score = 0;

    bool operator==(const RuleMatch&) const = default;
};

class RuleEvaluationResult
{
public:
    static RuleEvaluationResult silenced(Rule rule);
    static RuleEvaluationResult matches(std::vector<RuleMatch> matches);

    bool isSilent() const
    {
        return std::holds_alternative<Rule>(m_value);
    }
    // The silencing rule (only when isSilent()).
    const Rule* silencingRule() const
    {
        return std::get_if<Rule>(&m_value);
    }
    // The matches, best first (empty when silenced).
    const std::vector<RuleMatch>& matchList() const;

    bool operator==(const RuleEvaluationResult&) const = default;

private:
    std::variant<Rule, std::vector<RuleMatch>> m_value;
};

// Compiled patterns keyed by their exact text. Patterns that fail to compile
// are not kept, so they are tried again at the next evaluation.
class RegexCache
{
public:
    std::unordered_map<QString, std::shared_ptr<const IcuRegex>> storage;
    std::mutex lock;
    // How many compilations were attempted (successful or not); for tests and diagnostics.
    std::size_t compileCount = 0;
};

class RuleEvaluator
{
public:
    using Scorer = std::function<double(const Rule&, const ContextSnapshot&)>;

    // The default scorer: the rule's weight.
    static double weightScorer(const Rule& rule, const ContextSnapshot& snapshot);

    explicit RuleEvaluator(RuleEnvironment environment = RuleEnvironment::empty(), Scorer scorer = weightScorer);

    RuleEnvironment environment;
    Scorer scorer;

    const std::shared_ptr<RegexCache>& regexCache() const
    {
        return m_regexCache;
    }

    RuleEvaluationResult evaluate(
        const std::vector<Rule>& rules, const ContextSnapshot& snapshot, const GlossaryMatcher& glossary) const;

    // The working text when the rule matches, else none. `scans` carries the
    // link scans of the evaluation, so each text is scanned for addresses once.
    std::optional<QString> match(const Rule& rule, const ContextSnapshot& snapshot,
        const QList<GlossaryTerm>& glossaryHits, LinkScans* scans = nullptr) const;

private:
    std::shared_ptr<const IcuRegex> compiled(const QString& pattern) const;

    std::shared_ptr<RegexCache> m_regexCache;
};

} // namespace qelt
