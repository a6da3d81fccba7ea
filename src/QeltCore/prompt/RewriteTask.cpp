#include "QeltCore/prompt/RewriteTask.h"

namespace qelt
{

RewriteTask RewriteTask::rewrite(const RewriteProfile& profile)
{
    return RewriteTask { Rewrite { profile } };
}

RewriteTask RewriteTask::custom(const QString& id, const PromptSpec& spec)
{
    return RewriteTask { Custom { id, spec } };
}

RewriteTask RewriteTask::translate()
{
    return RewriteTask { Translate {} };
}

QString RewriteTask::actionID() const
{
    if (std::holds_alternative<Rewrite>(value)) {
        return QStringLiteral("rewrite");
    }
    if (const auto* custom = std::get_if<Custom>(&value)) {
        return custom->id;
    }
    return QStringLiteral("translate");
}

bool RewriteTask::isCustom() const
{
    return std::holds_alternative<Custom>(value);
}

double RewriteTask::temperature() const
{
    if (std::holds_alternative<Rewrite>(value)) {
        return 0.6;
    }
    if (std::holds_alternative<Custom>(value)) {
        return 0.4;
    }
    return 0.2;
}

const RewriteProfile* RewriteTask::profile() const
{
    const auto* rewrite = std::get_if<Rewrite>(&value);
    return rewrite ? &rewrite->profile : nullptr;
}

const RewriteTask::Custom* RewriteTask::customTask() const
{
    return std::get_if<Custom>(&value);
}

QString RewriteTask::instruction(const TranslationPreference& translation, TranslationLanguage rewriteLanguage) const
{
    if (const auto* rewrite = std::get_if<Rewrite>(&value)) {
        const QString l = promptName(rewriteLanguage);
        const QString first = QStringLiteral("下面这段文字是我用中文写的草稿，我要把它用") + l
            + QStringLiteral("发出去。请**用") + l
            + QStringLiteral("重新表达**它的意思 —— 这不是翻译任务：不要保留中文的句式和表达习惯，要写成") + l
            + QStringLiteral("母语者在这个情境下自然会说的话。");
        const QString middle = rewrite->profile.instructionFor(rewriteLanguage);
        const QString last = QStringLiteral("注意：如果原文已经是") + l
            + QStringLiteral("，任务就是修正语法、改进措辞、调整语气，保持") + l + QStringLiteral("输出。");
        return first + QStringLiteral("\n\n") + middle + QStringLiteral("\n\n") + last;
    }
    if (const auto* custom = std::get_if<Custom>(&value)) {
        return custom->spec.instruction;
    }
    const QString p = promptName(translation.primary);
    const QString s = promptName(translation.secondary);
    return QStringLiteral("翻译下面这段文字。方向规则：如果原文是") + p + QStringLiteral("，翻译成") + s
        + QStringLiteral("；如果原文是任何其他语言，翻译成") + p
        + QStringLiteral("。忠实传达原意，用地道的目标语言表达，不要逐字直译。");
}

} // namespace qelt
