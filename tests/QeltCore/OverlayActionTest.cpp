// Overlay buttons: the fixed ones, their accessibility and hover texts, and the
// rewrite-profile panel.
#include "QeltCore/actions/OverlayAction.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltCore/Strings.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(OverlayAction, FixedButtons)
{
    struct Row {
        const OverlayAction& button;
        const char* id;
        const char* icon;
        const char* title;
        bool showsLabel;
    };
    const Row rows[] = {
        { OverlayAction::translate(), "translate", "character.book.closed", "翻译", false },
        { OverlayAction::rewrite(), "rewrite", "wand.and.sparkles", "改写", false },
        { OverlayAction::more(), "tool.more", "ellipsis", "更多", false },
        { OverlayAction::back(), "tool.back", "chevron.left", "返回", true },
        { RewriteProfileAction::automatic(), "rewrite.auto", "wand.and.stars", "智能", true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.button,
            (OverlayAction { QString::fromUtf8(row.id), QString::fromUtf8(row.icon), QString::fromUtf8(row.title),
                std::nullopt, false, row.showsLabel, false, std::nullopt }));
    }
    EXPECT_EQ(OverlayAction::translateID, QStringLiteral("translate"));
    EXPECT_EQ(OverlayAction::rewriteID, QStringLiteral("rewrite"));
    EXPECT_EQ(OverlayAction::moreID, QStringLiteral("tool.more"));
    EXPECT_EQ(OverlayAction::backID, QStringLiteral("tool.back"));
    EXPECT_EQ(
        OverlayAction::defaultPair(), (QList<OverlayAction> { OverlayAction::translate(), OverlayAction::rewrite() }));
}

TEST(OverlayAction, AccessibilityAndHoverTexts)
{
    struct Case {
        const char* name;
        bool expands;
        std::optional<QString> hint;
        QString accessibility;
        QString hover;
        QString hoverInEnglish; // the name and its hint joined by an English dash
    };
    const Case cases[] = {
        { "plain", false, std::nullopt, QStringLiteral("改写"), QStringLiteral("改写"), QStringLiteral("改写") },
        { "blank hint", false, QStringLiteral(" \n\t "), QStringLiteral("改写"), QStringLiteral("改写"),
            QStringLiteral("改写") },
        { "hint kept with its blanks", false, QStringLiteral("  写给老板 "), QStringLiteral("改写"),
            QStringLiteral("改写 ——   写给老板 "), QStringLiteral("改写 \u2014   写给老板 ") },
        { "submenu", true, std::nullopt, QStringLiteral("改写（展开选择）"), QStringLiteral("改写（展开选择）"),
            QStringLiteral("改写 (opens a menu)") },
        { "submenu with hint", true, QStringLiteral("选语气"), QStringLiteral("改写（展开选择）"),
            QStringLiteral("改写（展开选择） —— 选语气"), QStringLiteral("改写 (opens a menu) \u2014 选语气") },
    };
    for (const bool english : { false, true }) {
        if (english) {
            ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (english ? " en" : " zh"));
            const OverlayAction button { QStringLiteral("rewrite"), QStringLiteral("wand.and.sparkles"),
                QStringLiteral("改写"), std::nullopt, false, false, c.expands, c.hint };
            if (!english) {
                EXPECT_EQ(button.accessibilityTitle(), c.accessibility);
            }
            EXPECT_EQ(button.hoverText(), english ? c.hoverInEnglish : c.hover);
        }
        if (english) {
            strings::removeTranslations();
        }
    }
}

TEST(RewriteProfileAction, IdentifiersRoundTrip)
{
    struct Case {
        QString actionID;
        std::optional<QString> profileID;
    };
    const Case cases[] = {
        { QStringLiteral("rewrite.profile.peer"), QStringLiteral("peer") },
        { QStringLiteral("rewrite.profile."), std::nullopt },
        { QStringLiteral("rewrite.profile.rewrite.profile.x"), QStringLiteral("rewrite.profile.x") },
        { QStringLiteral("rewrite.auto"), std::nullopt },
        { QStringLiteral("tool.more"), std::nullopt },
        { QStringLiteral("Rewrite.profile.peer"), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actionID.toStdString());
        EXPECT_EQ(RewriteProfileAction::profileID(c.actionID), c.profileID);
    }
    EXPECT_EQ(RewriteProfileAction::id(QStringLiteral("x")), QStringLiteral("rewrite.profile.x"));
    EXPECT_EQ(RewriteProfileAction::profileID(RewriteProfileAction::id(QStringLiteral("x"))), QStringLiteral("x"));
}

TEST(RewriteProfileAction, PanelOfEnabledProfiles)
{
    QList<RewriteProfile> profiles = RewriteProfileCatalog::builtins();
    profiles[5].isEnabled = false; // x
    profiles[5].isPinnedToPrimary = true;
    profiles[0].icon = ActionIcon::file(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E.png"), true);
    profiles[1].customTitle = QStringLiteral("同事间");
    profiles.prepend(profiles.takeAt(6));

    const QList<OverlayAction> panel = RewriteProfileAction::panelActions(profiles);
    ASSERT_EQ(panel.size(), 8);
    EXPECT_EQ(panel[0], OverlayAction::back());
    EXPECT_EQ(panel[1], RewriteProfileAction::automatic());
    QStringList ids;
    for (const OverlayAction& button : panel.mid(2)) {
        ids.append(button.id);
        EXPECT_TRUE(button.showsLabel);
        EXPECT_FALSE(button.expandsToSubmenu);
        EXPECT_FALSE(button.iconIsTemplate);
        EXPECT_EQ(button.iconPath, std::nullopt);
        EXPECT_EQ(button.hint, std::nullopt);
    }
    EXPECT_EQ(ids,
        (QStringList { "rewrite.profile.reddit", "rewrite.profile.manager", "rewrite.profile.peer",
            "rewrite.profile.client", "rewrite.profile.email", "rewrite.profile.linkedin" }));
    EXPECT_EQ(panel[3].icon, QStringLiteral("sparkles"));
    EXPECT_EQ(panel[3].title, QStringLiteral("对上司"));
    EXPECT_EQ(panel[4].title, QStringLiteral("同事间"));
    EXPECT_EQ(panel[4].icon, QStringLiteral("person.2"));

    for (RewriteProfile& profile : profiles) {
        profile.isEnabled = false;
    }
    EXPECT_EQ(RewriteProfileAction::panelActions(profiles),
        (QList<OverlayAction> { OverlayAction::back(), RewriteProfileAction::automatic() }));
}
