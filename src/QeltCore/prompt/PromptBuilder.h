#pragma once

// Assembles the system text of a model request: the task's instruction, a hint
// about where the text comes from, the glossary terms found in the input and a
// fixed constraint on the form of the output. A custom action composes its
// prompt through its own prompt specification.

#include "QeltCore/context/ContextSnapshot.h"
#include "QeltCore/glossary/GlossaryTerm.h"
#include "QeltCore/language/TranslationLanguage.h"
#include "QeltCore/language/TranslationPreference.h"
#include "QeltCore/prompt/Prompt.h"
#include "QeltCore/prompt/RewriteTask.h"
#include "QeltCore/rules/RuleEvaluator.h"

#include <QList>
#include <QString>

#include <optional>

namespace qelt
{

struct PromptBuilder {
    // The instruction for a rule match whose rule has no prompt of its own.
    QString fallbackTask;

    static inline const QString outputConstraint
        = QStringLiteral("只输出处理后的正文本身。不要解释、不要复述原文、不要加引号、不要用代码块包裹、不要写「改写后"
                         "：」之类的前缀。保留原文的段落结构。");
    static inline const QString customOutputConstraint
        = QStringLiteral("只输出结果本身。不要复述原文，不要写「以下是」之类的开场白。需要的话可以用 Markdown "
                         "组织结果（标题、列表、代码块都可以）。");

    explicit PromptBuilder(QString fallbackTask);

    Prompt build(const RewriteTask& task, const QString& input, const std::optional<ContextSnapshot>& snapshot,
        const QList<GlossaryTerm>& glossaryHits, const TranslationPreference& translation,
        TranslationLanguage rewriteLanguage) const;

    // The rule's own prompt (or fallbackTask when it has none) over the match's
    // working text.
    Prompt build(const RuleMatch& match, const ContextSnapshot& snapshot) const;

    // "目标平台：<host>" and "原文语言：<language>", joined by "；"; absent when
    // the snapshot gives neither.
    static std::optional<QString> contextHint(const ContextSnapshot& snapshot);
    // The glossary header and one line per hit; absent for no hits.
    static std::optional<QString> glossarySection(const QList<GlossaryTerm>& hits);

private:
    static Prompt assemble(const QString& instruction, const std::optional<ContextSnapshot>& snapshot,
        const QList<GlossaryTerm>& glossaryHits, const QString& user);
};

} // namespace qelt
