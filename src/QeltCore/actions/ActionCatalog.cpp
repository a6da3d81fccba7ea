#include "QeltCore/actions/ActionCatalog.h"

#include "QeltCore/Json.h"
#include "QeltCore/Strings.h"

namespace qelt::ActionCatalog
{

PrimarySlot PrimarySlot::action(const ActionDefinition& action)
{
    return PrimarySlot { action };
}

PrimarySlot PrimarySlot::profile(const RewriteProfile& profile)
{
    return PrimarySlot { profile };
}

const ActionDefinition* PrimarySlot::actionValue() const
{
    return std::get_if<ActionDefinition>(&value);
}

const RewriteProfile* PrimarySlot::profileValue() const
{
    return std::get_if<RewriteProfile>(&value);
}

QUuid condenseActionID()
{
    return QUuid::fromString(QStringLiteral("A0000000-0000-4000-A000-00000000C001"));
}

QUuid headlineActionID()
{
    return QUuid::fromString(QStringLiteral("A0000000-0000-4000-A000-00000000C002"));
}

namespace
{

constexpr const char* condenseTitle = QT_TRANSLATE_NOOP("QeltCore", "压缩成要点");
constexpr const char* headlineTitle = QT_TRANSLATE_NOOP("QeltCore", "起标题");

// The source text of the title the product gave the action; none for the
// user's own actions.
const char* productTitleSource(const ActionDefinition& action)
{
    if (const auto builtin = action.builtin()) {
        return defaultTitleSource(*builtin);
    }
    if (action.id == condenseActionID()) {
        return condenseTitle;
    }
    if (action.id == headlineActionID()) {
        return headlineTitle;
    }
    return nullptr;
}

} // namespace

const QList<ActionDefinition>& shippedPromptActions()
{
    static const QList<ActionDefinition> actions = [] {
        const QString condense = QStringLiteral("把下面这段文字压缩成更紧凑的版本：\n"
                                                "- 保留全部事实、数字与结论，砍掉重复、铺垫与套话\n"
                                                "- 保持原文的语气和人称，也保持原文的语言\n"
                                                "- 目标长度约为原文的一半，不要压到失去信息");
        const QString headline = QStringLiteral("为下面这段内容起标题：\n"
                                                "- 给 3 个候选，每行一个，不要编号也不要解释\n"
                                                "- 用原文的语言\n"
                                                "- 具体、有信息量，不要标题党，不要用 emoji（除非原文本来就有）");
        return QList<ActionDefinition> {
            ActionDefinition { condenseActionID(), TrCore::tr(condenseTitle),
                ActionIcon::symbol(QStringLiteral("arrow.down.right.and.arrow.up.left")),
                ActionDefinition::Kind::prompt(PromptSpec { condense, std::nullopt }), std::nullopt, false,
                std::nullopt },
            ActionDefinition { headlineActionID(), TrCore::tr(headlineTitle),
                ActionIcon::symbol(QStringLiteral("sparkles")),
                ActionDefinition::Kind::prompt(PromptSpec { headline, std::nullopt }), std::nullopt, false,
                std::nullopt },
        };
    }();
    return actions;
}

QList<ActionDefinition> withTitlesInInterfaceLanguage(const QList<ActionDefinition>& actions)
{
    QList<ActionDefinition> result = actions;
    for (ActionDefinition& action : result) {
        const char* source = productTitleSource(action);
        if (source && strings::inEveryLanguage("QeltCore", source).contains(action.title)) {
            action.title = TrCore::tr(source);
        }
    }
    return result;
}

QList<ActionDefinition> seed()
{
    QList<ActionDefinition> list;
    for (BuiltinAction builtin : allBuiltinActions()) {
        list.append(ActionDefinition { json::newUuid(), defaultTitle(builtin), defaultIcon(builtin),
            ActionDefinition::Kind::builtin(builtin), std::nullopt, true, std::nullopt });
    }
    list.append(shippedPromptActions());
    return list;
}

PrimarySlots primarySlots(
    const QList<ActionDefinition>& actions, const QList<RewriteProfile>& profiles, qsizetype limit)
{
    QList<PrimarySlot> pinned;
    for (const RewriteProfile& profile : profiles) {
        if (profile.isPinnedToPrimary) {
            pinned.append(PrimarySlot::profile(profile));
        }
    }

    QList<PrimarySlot> slots;
    bool placed = false;
    for (const ActionDefinition& action : ActionList::enabled(actions)) {
        slots.append(PrimarySlot::action(action));
        // The store's repair leaves at most one built-in rewrite action in a list.
        if (action.builtin() == BuiltinAction::rewrite) {
            slots.append(pinned);
            placed = true;
        }
    }
    if (!placed) {
        slots.append(pinned);
    }

    const qsizetype cut = std::max<qsizetype>(0, limit);
    if (slots.size() > cut) {
        return PrimarySlots { slots.first(cut), slots.sliced(cut) };
    }
    return PrimarySlots { slots, {} };
}

} // namespace qelt::ActionCatalog
