// The built-in rewrite profiles and how one rewrite picks its profile.
#include "QeltCore/actions/RewriteProfileCatalog.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(RewriteProfileCatalog, BuiltinsInTableOrder)
{
    struct Row {
        const char* id;
        const char* symbol;
        const char* title;
        int placeholders;
    };
    const Row rows[] = {
        { "manager", "person.crop.square.filled.and.at.rectangle", "对上司", 1 },
        { "peer", "person.2", "对同事", 2 },
        { "client", "briefcase", "对客户", 1 },
        { "email", "envelope", "商务邮件", 0 },
        { "linkedin", "bubble.left.and.text.bubble.right", "LinkedIn", 0 },
        { "x", "at", "X", 0 },
        { "reddit", "text.bubble", "Reddit", 0 },
    };
    const auto& builtins = RewriteProfileCatalog::builtins();
    ASSERT_EQ(builtins.size(), 7);
    EXPECT_EQ(&builtins, &RewriteProfileCatalog::builtins());
    for (qsizetype i = 0; i < builtins.size(); ++i) {
        const Row& row = rows[i];
        const RewriteProfile& profile = builtins[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(profile.id, QString::fromUtf8(row.id));
        EXPECT_EQ(profile.icon, ActionIcon::symbol(QString::fromUtf8(row.symbol)));
        EXPECT_EQ(profile.title(), QString::fromUtf8(row.title));
        EXPECT_EQ(profile.instruction.count(QStringLiteral("{{目标语言}}")), row.placeholders);
        EXPECT_TRUE(profile.isBuiltin);
        EXPECT_TRUE(profile.isEnabled);
        EXPECT_FALSE(profile.isPinnedToPrimary);
        EXPECT_EQ(profile.customTitle, std::nullopt);
    }
    EXPECT_EQ(builtins[6].instruction,
        QStringLiteral("这段要发在 Reddit。口语、真诚、像真人在讲自己的经历，不要像公关稿；Reddit "
                       "讨厌营销腔和自我推销，任何推广意味都要淡化成陈述事实；可以用第一人称，可以承认不确定；不加 "
                       "hashtag。"));
}

TEST(RewriteProfileCatalog, Resolution)
{
    using Id = std::optional<QString>;
    struct Case {
        const char* name;
        Id manual;
        Id rule;
        Id appDefault;
        QString expected;
    };
    const Case cases[] = {
        { "manual wins", QStringLiteral("client"), QStringLiteral("email"), QStringLiteral("manager"),
            QStringLiteral("client") },
        { "unknown manual passes to the rule", QStringLiteral("nope"), QStringLiteral("email"),
            QStringLiteral("manager"), QStringLiteral("email") },
        { "application default", std::nullopt, std::nullopt, QStringLiteral("manager"), QStringLiteral("manager") },
        { "empty texts are passed over", QString(), QString(), QString(), QStringLiteral("peer") },
        { "nothing given", std::nullopt, std::nullopt, std::nullopt, QStringLiteral("peer") },
        { "other letter case names nothing", QStringLiteral("Manager"), std::nullopt, std::nullopt,
            QStringLiteral("peer") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RewriteProfileCatalog::resolve(c.manual, c.rule, c.appDefault).id, c.expected);
    }
    EXPECT_EQ(RewriteProfileCatalog::fallback().id, QStringLiteral("peer"));
}

TEST(RewriteProfileCatalog, LookupTitlesAndLanguageFilling)
{
    EXPECT_EQ(RewriteProfileCatalog::profile(std::nullopt), std::nullopt);
    EXPECT_EQ(RewriteProfileCatalog::profile(QStringLiteral("tiktok")), std::nullopt);
    EXPECT_EQ(RewriteProfileCatalog::profile(QStringLiteral("reddit")), RewriteProfileCatalog::builtins()[6]);

    EXPECT_EQ(RewriteProfileCatalog::defaultTitle(QStringLiteral("custom.tone")), QStringLiteral("custom.tone"));
    EXPECT_EQ(RewriteProfileCatalog::defaultTitle(QStringLiteral("x")), QStringLiteral("X"));

    RewriteProfile profile = *RewriteProfileCatalog::profile(QStringLiteral("client"));
    profile.customTitle = QString();
    EXPECT_EQ(profile.title(), QString());
    profile.customTitle = QStringLiteral("给甲方");
    EXPECT_EQ(profile.title(), QStringLiteral("给甲方"));

    const RewriteProfile peer = *RewriteProfileCatalog::profile(QStringLiteral("peer"));
    const QString filled = peer.instructionFor(TranslationLanguage::german);
    EXPECT_EQ(filled.count(QStringLiteral("德语")), 2);
    EXPECT_FALSE(filled.contains(QStringLiteral("{{目标语言}}")));
    for (const char* id : { "email", "linkedin", "x", "reddit" }) {
        const RewriteProfile p = *RewriteProfileCatalog::profile(QString::fromUtf8(id));
        EXPECT_EQ(p.instructionFor(TranslationLanguage::german), p.instruction) << id;
    }

    RewriteProfile file = peer;
    file.icon = ActionIcon::file(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E.png"), false);
    RewriteProfile fileTemplate = file;
    fileTemplate.icon = ActionIcon::file(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E.png"), true);
    EXPECT_NE(file, fileTemplate);
}

TEST(RewriteProfile, JsonForm)
{
    RewriteProfile profile = *RewriteProfileCatalog::profile(QStringLiteral("x"));
    const QByteArray text = json::dump(profile.toJson());
    EXPECT_FALSE(text.contains("customTitle"));
    EXPECT_EQ(RewriteProfile::fromJson(*json::parse(text)), profile);
    profile.customTitle = QStringLiteral("推特");
    EXPECT_EQ(RewriteProfile::fromJson(profile.toJson()), profile);

    json::OrderedJson missing = profile.toJson();
    missing.erase("isPinnedToPrimary");
    EXPECT_FALSE(RewriteProfile::fromJson(missing).has_value());
}
