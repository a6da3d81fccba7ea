// Per-application profiles: the built-in table, the default for unknown
// applications, the effective write strategy and the JSON form.
#include "common/TestEnvironment.h"

#include "QeltCore/rules/AppProfile.h"

#include <gtest/gtest.h>

#include <set>

using namespace qelt;

TEST(AppProfile, BuiltInTable)
{
    const auto& table = AppProfile::builtIn();
    ASSERT_EQ(table.size(), 29u);
    EXPECT_EQ(&table, &AppProfile::builtIn()); // built once

    std::set<QString> ids;
    for (std::size_t i = 0; i < 27; ++i) {
        const AppProfile& row = table[i];
        SCOPED_TRACE(row.bundleId.toStdString());
        ids.insert(row.bundleId);
        const std::size_t number = i + 1;
        EXPECT_EQ(row.writeStrategy, WriteStrategy::axPreferred);
        EXPECT_FALSE(row.enhancedAXApplied);
        EXPECT_EQ(row.selectAllMeansInputText, !(number >= 17 && number <= 23)); // terminals
        EXPECT_EQ(row.readStrategy == ReadStrategy::blocked, number >= 9 && number <= 16); // remote and VMs
        EXPECT_NE(row.readStrategy, ReadStrategy::clipboard);
        EXPECT_NE(row.readStrategy, ReadStrategy::ocr);
        EXPECT_EQ(row.note.has_value(), !(number >= 24 && number <= 26));
        EXPECT_TRUE(row.acceptsSyntheticCopy);
    }
    // Linux rows: applications whose Ctrl+A and Ctrl+C are commands of their
    // own get no synthetic key and only a copy of a result.
    for (std::size_t i = 27; i < table.size(); ++i) {
        const AppProfile& row = table[i];
        SCOPED_TRACE(row.bundleId.toStdString());
        ids.insert(row.bundleId);
        EXPECT_FALSE(row.acceptsSyntheticCopy);
        EXPECT_EQ(row.effectiveWriteStrategy(), WriteStrategy::copyOnly);
    }
    EXPECT_EQ(table[27].bundleId, QStringLiteral("emacs"));
    EXPECT_EQ(ids.size(), 29u);
    EXPECT_EQ(table[0],
        (AppProfile { "com.google.Chrome", ReadStrategy::axEnhanced, WriteStrategy::axPreferred, false, true,
            QStringLiteral("待尖刺 1 实测") }));
    EXPECT_EQ(table[3].note, QStringLiteral("飞书\uFF0C本人群主战场\uFF0CP0"));
    EXPECT_EQ(
        table[6].note, QStringLiteral("Catalyst\uFF0C2026-08-23 实测消息选区 AX 不稳定\uFF1B靠全局 \u2318C 回退"));
    EXPECT_EQ(table[7].bundleId, QStringLiteral("com.tencent.xinWeChat"));
    EXPECT_EQ(table[8].note, QStringLiteral("远程桌面\uFF0C\u2318C 会进远端"));
    EXPECT_EQ(table[16].note, QStringLiteral("Ghostty\uFF0C实测 super+a=select_all"));
    EXPECT_EQ(table[26],
        (AppProfile { "com.apple.Safari", ReadStrategy::ax, WriteStrategy::axPreferred, false, true,
            QStringLiteral("WebKit\uFF0C写回待验") }));
}

TEST(AppProfile, DefaultProfileMatchesExactly)
{
    EXPECT_EQ(AppProfile::defaultProfile(QStringLiteral("com.google.Chrome")), AppProfile::builtIn()[0]);
    for (const QString& id : { QStringLiteral("com.google.chrome"), QStringLiteral("unknown"), QString(),
             QStringLiteral(" com.google.Chrome") }) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(AppProfile::defaultProfile(id),
            (AppProfile { id, ReadStrategy::ax, WriteStrategy::axPreferred, false, true, std::nullopt }));
    }
}

TEST(AppProfile, EffectiveWriteStrategy)
{
    for (ReadStrategy read : { ReadStrategy::ax, ReadStrategy::axEnhanced, ReadStrategy::clipboard, ReadStrategy::ocr,
             ReadStrategy::blocked }) {
        for (WriteStrategy write : { WriteStrategy::axPreferred, WriteStrategy::pasteOnly, WriteStrategy::copyOnly }) {
            AppProfile profile { QStringLiteral("x"), read, write, false, true, std::nullopt };
            EXPECT_EQ(profile.effectiveWriteStrategy(), read == ReadStrategy::ocr ? WriteStrategy::copyOnly : write);
        }
        EXPECT_EQ(supportsInPlaceReplace(read), read != ReadStrategy::ocr);
    }
}

TEST(AppProfile, JsonForm)
{
    AppProfile plain { QStringLiteral("org.gnome.Terminal"), ReadStrategy::clipboard, WriteStrategy::pasteOnly, true,
        false, std::nullopt };
    const auto encoded = plain.toJson();
    EXPECT_EQ(encoded.dump(),
        R"({"bundleId":"org.gnome.Terminal","readStrategy":"clipboard","writeStrategy":"pasteOnly","enhancedAXApplied":true,"selectAllMeansInputText":false})");
    AppProfile noted = plain;
    noted.note = QStringLiteral("终端");
    EXPECT_EQ(noted.toJson().size(), 6u);
    EXPECT_EQ(AppProfile::fromJson(noted.toJson()), noted);
    AppProfile commands = noted;
    commands.acceptsSyntheticCopy = false;
    EXPECT_EQ(commands.toJson().size(), 7u);
    EXPECT_EQ(AppProfile::fromJson(commands.toJson()), commands);
    EXPECT_EQ(AppProfile::listFromJson(AppProfile::listToJson(AppProfile::builtIn())), AppProfile::builtIn());

    auto minimal = AppProfile::fromJson(
        nlohmann::json::parse(R"({"bundleId":"a","readStrategy":"ocr","writeStrategy":"copyOnly","extra":1})"));
    ASSERT_TRUE(minimal);
    EXPECT_FALSE(minimal->enhancedAXApplied);
    EXPECT_TRUE(minimal->selectAllMeansInputText);
    EXPECT_FALSE(minimal->note);

    struct Case {
        const char* name;
        const char* json;
        const char* key;
    };
    const Case failures[] = {
        { "no bundleId", R"({"readStrategy":"ax","writeStrategy":"axPreferred"})", "bundleId" },
        { "no readStrategy", R"({"bundleId":"a","writeStrategy":"axPreferred"})", "readStrategy" },
        { "no writeStrategy", R"({"bundleId":"a","readStrategy":"ax"})", "writeStrategy" },
        { "strategy in other case", R"({"bundleId":"a","readStrategy":"AX","writeStrategy":"axPreferred"})",
            "readStrategy" },
        { "unknown strategy", R"({"bundleId":"a","readStrategy":"ax","writeStrategy":"typeIt"})", "writeStrategy" },
        { "wrong flag type",
            R"({"bundleId":"a","readStrategy":"ax","writeStrategy":"axPreferred","enhancedAXApplied":"yes"})",
            "enhancedAXApplied" },
        { "not an object", R"([1])", "" },
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        auto decoded = AppProfile::fromJson(nlohmann::json::parse(c.json));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().key, QString::fromLatin1(c.key));
        EXPECT_FALSE(decoded.error().description().isEmpty());
    }
    EXPECT_FALSE(AppProfile::listFromJson(nlohmann::json::parse(R"([{"bundleId":"a"}])")));
    EXPECT_FALSE(AppProfile::listFromJson(nlohmann::json::parse(R"({})")));
}
