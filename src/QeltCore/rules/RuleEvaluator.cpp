#include "QeltCore/rules/RuleEvaluator.h"

#include "QeltCore/text/LinkDetector.h"

#include "QeltCore/Unicode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelt
{

RuleEvaluationResult RuleEvaluationResult::silenced(Rule rule)
{
    RuleEvaluationResult result;
    result.m_value = std::move(rule);
    return result;
}

RuleEvaluationResult RuleEvaluationResult::matches(std::vector<RuleMatch> matches)
{
    RuleEvaluationResult result;
    result.m_value = std::move(matches);
    return result;
}

const std::vector<RuleMatch>& RuleEvaluationResult::matchList() const
{
    static const std::vector<RuleMatch> none;
    const auto* list = std::get_if<std::vector<RuleMatch>>(&m_value);
    return list ? *list : none;
}

double RuleEvaluator::weightScorer(const Rule& rule, const ContextSnapshot&)
{
    return rule.weight;
}

RuleEvaluator::RuleEvaluator(RuleEnvironment environment_, Scorer scorer_)
    : environment(std::move(environment_))
    , scorer(scorer_ ? std::move(scorer_) : Scorer(weightScorer))
    , m_regexCache(std::make_shared<RegexCache>())
{
}

std::shared_ptr<const IcuRegex> RuleEvaluator::compiled(const QString& pattern) const
{
    // Compiling under the lock keeps one compilation per pattern even when
    // copies of the evaluator run on several threads.
    std::lock_guard guard(m_regexCache->lock);
    auto it = m_regexCache->storage.find(pattern);
    if (it != m_regexCache->storage.end()) {
        return it->second;
    }
    ++m_regexCache->compileCount;
    // Default options: case-sensitive, "." stops at line ends, ^ and $ anchor
    // at the ends of the whole text. Rule files are shared between people, so a
    // pattern that backtracks without end is cut off after about 0.1 s: it runs
    // on every selection, and a longer limit would be felt as a stall each time.
    RegexOptions options;
    options.timeLimit = 100;
    auto regex = IcuRegex::compile(pattern, options);
    if (!regex) {
        return nullptr;
    }
    auto stored = std::make_shared<const IcuRegex>(std::move(*regex));
    m_regexCache->storage.emplace(pattern, stored);
    return stored;
}

std::optional<QString> RuleEvaluator::match(
    const Rule& rule, const ContextSnapshot& snapshot, const QList<GlossaryTerm>& glossaryHits, LinkScans* scans) const
{
    const QString& bundleId = snapshot.app.bundleId;
    if (!rule.requiredApps.isEmpty() && !rule.requiredApps.contains(bundleId)) {
        return std::nullopt;
    }
    if (rule.excludedApps.contains(bundleId)) {
        return std::nullopt;
    }
    const std::optional<SelectionInfo>& selection = snapshot.selection;
    if (rule.lang && (!selection || selection->language != *rule.lang)) {
        return std::nullopt;
    }
    QString working = selection ? selection->text : QString();

    if (rule.minLength || rule.maxLength) {
        const qint64 length = unicode::graphemeCount(working);
        if (rule.minLength && length < *rule.minLength) {
            return std::nullopt;
        }
        if (rule.maxLength && length > *rule.maxLength) {
            return std::nullopt;
        }
    }
    if (rule.urlMatches) {
        if (!snapshot.url) {
            return std::nullopt;
        }
        auto regex = compiled(*rule.urlMatches);
        if (!regex || !regex->hasMatch(*snapshot.url)) {
            return std::nullopt;
        }
    }
    if (rule.glossaryHit && *rule.glossaryHit == glossaryHits.isEmpty()) {
        return std::nullopt;
    }
    for (const QString& token : rule.requirements) {
        auto clause = RequirementClause::fromToken(token);
        if (!clause) {
            continue;
        }
        auto outcome = RequirementChecker::check(*clause, selection, working, environment, scans);
        if (!outcome.passed) {
            return std::nullopt;
        }
        if (outcome.narrowedText) {
            working = std::move(*outcome.narrowedText);
        }
    }
    if (rule.regex) {
        auto regex = compiled(*rule.regex);
        if (!regex) {
            return std::nullopt;
        }
        auto found = regex->firstMatch(working);
        if (!found) {
            return std::nullopt;
        }
        working = working.mid(found->start, found->length);
    }
    return working;
}

RuleEvaluationResult RuleEvaluator::evaluate(
    const std::vector<Rule>& rules, const ContextSnapshot& snapshot, const GlossaryMatcher& glossary) const
{
    const QString selected = snapshot.selection ? snapshot.selection->text : QString();
    const QList<GlossaryTerm> hits = glossary.isEmpty() ? QList<GlossaryTerm>() : glossary.hits(selected);

    LinkScans scans;
    std::vector<RuleMatch> matches;
    for (const Rule& rule : rules) {
        auto working = match(rule, snapshot, hits, &scans);
        if (!working) {
            continue;
        }
        if (rule.silent) {
            return RuleEvaluationResult::silenced(rule);
        }
        matches.push_back(RuleMatch { rule, std::move(*working), hits, scorer(rule, snapshot) });
    }
    // A weight of ".nan" in a rule file must not break the ordering: it ranks
    // below every number, which keeps the comparison a strict weak order.
    auto rank = [](double score) { return std::isnan(score) ? -std::numeric_limits<double>::infinity() : score; };
    std::stable_sort(matches.begin(), matches.end(),
        [&rank](const RuleMatch& a, const RuleMatch& b) { return rank(a.score) > rank(b.score); });
    return RuleEvaluationResult::matches(std::move(matches));
}

} // namespace qelt
