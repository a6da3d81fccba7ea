// The seed of a fresh installation, the shipped prompt actions and the layout
// of the capsule's primary slots.
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"

#include <gtest/gtest.h>

using namespace qelt;
using ActionCatalog::PrimarySlot;

namespace
{

ActionDefinition builtin(BuiltinAction action, bool enabled = true)
{
    return ActionDefinition { QUuid::createUuid(), defaultTitle(action), defaultIcon(action),
        ActionDefinition::Kind::builtin(action), std::nullopt, enabled, std::nullopt };
}

ActionDefinition prompt(const char* title, bool enabled = true)
{
    return ActionDefinition { QUuid::createUuid(), QString::fromUtf8(title), ActionIcon::symbol(QStringLiteral("at")),
        ActionDefinition::Kind::prompt(PromptSpec { QStringLiteral("i"), std::nullopt }), std::nullopt, enabled,
        std::nullopt };
}

RewriteProfile pinned(const char* id, bool enabled = true)
{
    RewriteProfile profile = *RewriteProfileCatalog::profile(QString::fromUtf8(id));
    profile.isPinnedToPrimary = true;
    profile.isEnabled = enabled;
    return profile;
}

// "a:<title>" for an action slot, "p:<id>" for a profile slot.
QStringList names(const QList<PrimarySlot>& slots)
{
    QStringList result;
    for (const PrimarySlot& slot : slots) {
        result.append(slot.actionValue() ? QStringLiteral("a:") + slot.actionValue()->title
                                         : QStringLiteral("p:") + slot.profileValue()->id);
    }
    return result;
}

} // namespace

TEST(ActionCatalog, Limits)
{
    EXPECT_EQ(ActionCatalog::maxCount, 100);
    EXPECT_EQ(ActionCatalog::capsuleLimit, 5);
}

TEST(ActionCatalog, SeedOfAFreshInstallation)
{
    const QList<ActionDefinition> first = ActionCatalog::seed();
    const QList<ActionDefinition> second = ActionCatalog::seed();
    ASSERT_EQ(first.size(), 4);

    EXPECT_EQ(first[0].builtin(), BuiltinAction::translate);
    EXPECT_EQ(first[0].title, QStringLiteral("翻译"));
    EXPECT_EQ(first[0].icon, ActionIcon::symbol(QStringLiteral("character.book.closed")));
    EXPECT_EQ(first[1].builtin(), BuiltinAction::rewrite);
    EXPECT_EQ(first[1].title, QStringLiteral("改写"));
    EXPECT_EQ(first[1].icon, ActionIcon::symbol(QStringLiteral("wand.and.sparkles")));
    for (int i : { 0, 1 }) {
        EXPECT_TRUE(first[i].isEnabled);
        EXPECT_EQ(first[i].serviceID, std::nullopt);
        EXPECT_EQ(first[i].hint, std::nullopt);
        EXPECT_FALSE(first[i].id.isNull());
        EXPECT_NE(first[i].id, second[i].id);
    }
    EXPECT_NE(first[0].id, first[1].id);
    EXPECT_EQ(first.mid(2), ActionCatalog::shippedPromptActions());
    EXPECT_EQ(second.mid(2), ActionCatalog::shippedPromptActions());
}

TEST(ActionCatalog, ShippedPromptActions)
{
    const auto& shipped = ActionCatalog::shippedPromptActions();
    ASSERT_EQ(shipped.size(), 2);
    struct Row {
        const char* id;
        const char* title;
        const char* symbol;
        QString instruction;
        qsizetype bytes;
    };
    const Row rows[] = {
        { "A0000000-0000-4000-A000-00000000C001", "压缩成要点", "arrow.down.right.and.arrow.up.left",
            QStringLiteral("把下面这段文字压缩成更紧凑的版本：\n- 保留全部事实、数字与结论，砍掉重复、铺垫与套话\n"
                           "- 保持原文的语气和人称，也保持原文的语言\n- 目标长度约为原文的一半，不要压到失去信息"),
            246 },
        { "A0000000-0000-4000-A000-00000000C002", "起标题", "sparkles",
            QStringLiteral("为下面这段内容起标题：\n- 给 3 个候选，每行一个，不要编号也不要解释\n- 用原文的语言\n"
                           "- 具体、有信息量，不要标题党，不要用 emoji（除非原文本来就有）"),
            207 },
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i].id);
        const ActionDefinition& action = shipped[i];
        EXPECT_EQ(json::uuidString(action.id), QString::fromUtf8(rows[i].id));
        EXPECT_EQ(action.title, QString::fromUtf8(rows[i].title));
        EXPECT_EQ(action.icon, ActionIcon::symbol(QString::fromUtf8(rows[i].symbol)));
        ASSERT_TRUE(action.promptSpec().has_value());
        EXPECT_EQ(action.promptSpec()->instruction, rows[i].instruction);
        EXPECT_EQ(action.promptSpec()->instruction.toUtf8().size(), rows[i].bytes);
        EXPECT_EQ(action.promptSpec()->outputHint, std::nullopt);
        EXPECT_FALSE(action.promptSpec()->usesPlaceholder());
        EXPECT_FALSE(action.isEnabled);
        EXPECT_EQ(action.serviceID, std::nullopt);
        EXPECT_EQ(action.hint, std::nullopt);
    }
    EXPECT_EQ(shipped[0].id, ActionCatalog::condenseActionID());
    EXPECT_EQ(shipped[1].id, ActionCatalog::headlineActionID());
}

TEST(ActionCatalog, PrimarySlotLayout)
{
    const ActionDefinition translate = builtin(BuiltinAction::translate);
    const ActionDefinition rewrite = builtin(BuiltinAction::rewrite);
    const ActionDefinition rewriteOff = builtin(BuiltinAction::rewrite, false);
    struct Case {
        const char* name;
        QList<ActionDefinition> actions;
        QList<RewriteProfile> profiles;
        qsizetype limit;
        QStringList shown;
        QStringList overflow;
    };
    const RewriteProfile unpinned = *RewriteProfileCatalog::profile(QStringLiteral("email"));
    const Case cases[] = {
        { "pinned profiles right after the rewrite action", { translate, rewrite, prompt("P") },
            { unpinned, pinned("peer"), pinned("client") }, 5, { "a:翻译", "a:改写", "p:peer", "p:client", "a:P" },
            {} },
        { "rewrite disabled: pinned profiles at the end", { translate, rewriteOff, prompt("P") },
            { pinned("peer"), pinned("client") }, 5, { "a:翻译", "a:P", "p:peer", "p:client" }, {} },
        { "six actions, no pins", { prompt("1"), prompt("2"), prompt("3"), prompt("4"), prompt("5"), prompt("6") }, {},
            5, { "a:1", "a:2", "a:3", "a:4", "a:5" }, { "a:6" } },
        { "disabled profile still pinned", { translate }, { pinned("x", false) }, 5, { "a:翻译", "p:x" }, {} },
        { "disabled actions take no slot", { prompt("off", false), translate }, {}, 5, { "a:翻译" }, {} },
        { "no enabled action, two pins", { prompt("off", false) }, { pinned("manager"), pinned("reddit") }, 5,
            { "p:manager", "p:reddit" }, {} },
        { "pins pushed into the overflow", { translate, rewrite, prompt("1"), prompt("2") },
            { pinned("peer"), pinned("client") }, 5, { "a:翻译", "a:改写", "p:peer", "p:client", "a:1" }, { "a:2" } },
        { "limit zero", { translate, rewrite }, { pinned("peer") }, 0, {}, { "a:翻译", "a:改写", "p:peer" } },
        { "limit zero, no slots", {}, {}, 0, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto slots = ActionCatalog::primarySlots(c.actions, c.profiles, c.limit);
        EXPECT_EQ(names(slots.shown), c.shown);
        EXPECT_EQ(names(slots.overflow), c.overflow);
    }
}
