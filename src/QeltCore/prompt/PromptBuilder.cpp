#include "QeltCore/prompt/PromptBuilder.h"

#include <QStringList>

namespace qelt
{

PromptBuilder::PromptBuilder(QString defaultTask)
    : fallbackTask(std::move(defaultTask))
{
}

Prompt PromptBuilder::build(const RewriteTask& task, const QString& input,
    const std::optional<ContextSnapshot>& snapshot, const QList<GlossaryTerm>& glossaryHits,
    const TranslationPreference& translation, TranslationLanguage rewriteLanguage) const
{
    if (const auto* custom = task.customTask()) {
        // A custom action speaks for itself: no context hint, its own constraint.
        return custom->spec.prompt(input, customOutputConstraint, glossarySection(glossaryHits));
    }
    return assemble(task.instruction(translation, rewriteLanguage), snapshot, glossaryHits, input);
}

Prompt PromptBuilder::build(const RuleMatch& match, const ContextSnapshot& snapshot) const
{
    return assemble(match.rule.prompt.value_or(fallbackTask), snapshot, match.glossaryHits, match.input);
}

Prompt PromptBuilder::assemble(const QString& instruction, const std::optional<ContextSnapshot>& snapshot,
    const QList<GlossaryTerm>& glossaryHits, const QString& user)
{
    QStringList parts { instruction };
    if (snapshot) {
        if (auto hint = contextHint(*snapshot)) {
            parts.append(*hint);
        }
    }
    if (auto glossary = glossarySection(glossaryHits)) {
        parts.append(*glossary);
    }
    parts.append(outputConstraint);
    return Prompt { parts.join(QStringLiteral("\n\n")), user };
}

std::optional<QString> PromptBuilder::contextHint(const ContextSnapshot& snapshot)
{
    QStringList lines;
    if (const auto host = snapshot.urlHost()) {
        lines.append(QStringLiteral("目标平台：") + *host);
    }
    if (snapshot.selection && snapshot.selection->language != SelectionLanguage::other) {
        lines.append(QStringLiteral("原文语言：") + rawValue(snapshot.selection->language));
    }
    if (lines.isEmpty()) {
        return std::nullopt;
    }
    return lines.join(QStringLiteral("；"));
}

std::optional<QString> PromptBuilder::glossarySection(const QList<GlossaryTerm>& hits)
{
    if (hits.isEmpty()) {
        return std::nullopt;
    }
    QStringList lines { QStringLiteral("以下词汇必须严格按对照表处理：") };
    for (const GlossaryTerm& hit : hits) {
        if (hit.translation.isEmpty()) {
            lines.append(QStringLiteral("- ") + hit.term + QStringLiteral("：保持原样，不要翻译或改写"));
        } else {
            lines.append(QStringLiteral("- ") + hit.term + QStringLiteral(" → ") + hit.translation);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace qelt
