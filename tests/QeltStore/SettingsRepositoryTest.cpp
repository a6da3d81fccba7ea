#include "StoreTestSupport.h"

#include "QeltStore/SettingsRepository.h"

#include "common/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qelt
{
namespace
{

using test::rawExecute;
using test::rawQuery;

class SettingsRepositoryTest : public test::TempDatabaseTest
{
protected:
    void SetUp() override
    {
        test::TempDatabaseTest::SetUp();
        settings = std::make_unique<SettingsRepository>(db);
    }

    void storeRaw(const QString& value)
    {
        ASSERT_TRUE(settings->set(SettingsRepository::appProfilesKey, value).has_value());
    }

    QString storedRaw()
    {
        return settings->string(SettingsRepository::appProfilesKey).value().value_or(QString());
    }

    static std::vector<AppProfile> builtInSorted()
    {
        std::vector<AppProfile> list = AppProfile::builtIn();
        std::sort(
            list.begin(), list.end(), [](const AppProfile& a, const AppProfile& b) { return a.bundleId < b.bundleId; });
        return list;
    }

    static AppProfile profile(const QString& bundleId, ReadStrategy read, std::optional<QString> note = std::nullopt)
    {
        AppProfile p;
        p.bundleId = bundleId;
        p.readStrategy = read;
        p.note = std::move(note);
        return p;
    }

    std::unique_ptr<SettingsRepository> settings;
};

TEST_F(SettingsRepositoryTest, TextValuesAreUpsertedByKey)
{
    EXPECT_EQ(settings->string(QStringLiteral("k")).value(), std::nullopt);
    ASSERT_TRUE(settings->set(QStringLiteral("k"), QStringLiteral("一")).has_value());
    ASSERT_TRUE(settings->set(QStringLiteral("k"), QStringLiteral("二")).has_value());
    EXPECT_EQ(settings->string(QStringLiteral("k")).value(), QStringLiteral("二"));
    EXPECT_EQ(rawQuery(dbPath(), QStringLiteral("SELECT COUNT(*) FROM settings")), QStringList { "1" });

    // A key that looks like SQL is just a key.
    const QString hostile = QStringLiteral("x'); DROP TABLE settings; --");
    ASSERT_TRUE(settings->set(hostile, QStringLiteral("v")).has_value());
    EXPECT_EQ(settings->string(hostile).value(), QStringLiteral("v"));

    ASSERT_TRUE(settings->encode(json::OrderedJson { { "b", 1 }, { "a", "é" } }, QStringLiteral("j")).has_value());
    EXPECT_EQ(settings->string(QStringLiteral("j")).value(), QStringLiteral(R"({"b":1,"a":"é"})"));
    EXPECT_EQ(settings->decode(QStringLiteral("j")).value(), (json::OrderedJson { { "b", 1 }, { "a", "é" } }));
    EXPECT_EQ(settings->decode(QStringLiteral("missing")).value(), std::nullopt);
    auto broken = settings->decode(QStringLiteral("k"));
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().kind, StoreError::Kind::decoding);
}

TEST_F(SettingsRepositoryTest, OverridesAreLaidOverTheBuiltInTable)
{
    ASSERT_FALSE(AppProfile::builtIn().empty());
    const QString known = AppProfile::builtIn().front().bundleId;
    struct Case {
        const char* name;
        QString stored; // "" = no row
        std::vector<AppProfile> changes; // expected entries that differ from the built-in table
    };
    const Case cases[] = {
        { "no row", QString(), {} },
        { "replaces a built-in entry",
            QStringLiteral(R"([{"bundleId":"%1","readStrategy":"ocr","writeStrategy":"copyOnly"}])").arg(known), { [&] {
                AppProfile p = profile(known, ReadStrategy::ocr);
                p.writeStrategy = WriteStrategy::copyOnly;
                return p;
            }() } },
        { "adds an unknown application, missing flags take their defaults",
            QStringLiteral(R"([{"bundleId":"zz.new.app","readStrategy":"clipboard","writeStrategy":"axPreferred"}])"),
            { profile(QStringLiteral("zz.new.app"), ReadStrategy::clipboard) } },
        { "the later of two overrides wins",
            QStringLiteral(
                R"([{"bundleId":"aa.app","readStrategy":"ax","writeStrategy":"pasteOnly"},)"
                R"({"bundleId":"aa.app","readStrategy":"blocked","writeStrategy":"axPreferred","note":"n"}])"),
            { profile(QStringLiteral("aa.app"), ReadStrategy::blocked, QStringLiteral("n")) } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_TRUE(rawExecute(dbPath(), QStringLiteral("DELETE FROM settings")).isEmpty());
        if (!testCase.stored.isEmpty()) {
            storeRaw(testCase.stored);
        }
        std::vector<AppProfile> expected = builtInSorted();
        for (const AppProfile& change : testCase.changes) {
            std::erase_if(expected, [&](const AppProfile& p) { return p.bundleId == change.bundleId; });
            expected.push_back(change);
        }
        std::sort(expected.begin(), expected.end(),
            [](const AppProfile& a, const AppProfile& b) { return a.bundleId < b.bundleId; });
        auto merged = settings->appProfiles();
        ASSERT_TRUE(merged.has_value()) << merged.error().description().toStdString();
        EXPECT_EQ(*merged, expected);
    }
}

TEST_F(SettingsRepositoryTest, SavingAnOverrideMovesItToTheEndOnce)
{
    storeRaw(QStringLiteral(R"([{"bundleId":"a","readStrategy":"ax","writeStrategy":"axPreferred"},)"
                            R"({"bundleId":"b","readStrategy":"ax","writeStrategy":"axPreferred"},)"
                            R"({"bundleId":"a","readStrategy":"ocr","writeStrategy":"axPreferred"}])"));
    AppProfile a = profile(QStringLiteral("a"), ReadStrategy::axEnhanced);
    a.enhancedAXApplied = true;
    ASSERT_TRUE(settings->saveAppProfileOverride(a).has_value());
    EXPECT_EQ(storedRaw(),
        QStringLiteral(R"([{"bundleId":"b","readStrategy":"ax","writeStrategy":"axPreferred",)"
                       R"("enhancedAXApplied":false,"selectAllMeansInputText":true},)"
                       R"({"bundleId":"a","readStrategy":"axEnhanced","writeStrategy":"axPreferred",)"
                       R"("enhancedAXApplied":true,"selectAllMeansInputText":true}])"));
}

// One unreadable value must not block every later override: reading fails
// (the caller runs with the built-in table), and the next save replaces it.
TEST_F(SettingsRepositoryTest, UnreadableOverridesAreReplacedByTheNextSave)
{
    const QString unreadable[] = {
        QStringLiteral("{not json"),
        QStringLiteral(R"([{"bundleId":"a","readStrategy":"telepathy","writeStrategy":"axPreferred"}])"),
        QStringLiteral(R"([{"readStrategy":"ax","writeStrategy":"axPreferred"}])"),
        QStringLiteral(R"({"bundleId":"a"})"),
    };
    for (const QString& stored : unreadable) {
        SCOPED_TRACE(stored.toStdString());
        storeRaw(stored);
        auto read = settings->appProfiles();
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, StoreError::Kind::decoding);

        test::LogCapture log;
        const AppProfile saved = profile(QStringLiteral("org.example.editor"), ReadStrategy::clipboard);
        ASSERT_TRUE(settings->saveAppProfileOverride(saved).has_value());
        EXPECT_EQ(log.lines().size(), 1);

        auto merged = settings->appProfiles();
        ASSERT_TRUE(merged.has_value());
        EXPECT_NE(std::find(merged->begin(), merged->end(), saved), merged->end());
        EXPECT_EQ(merged->size(), AppProfile::builtIn().size() + 1);
    }
}

} // namespace
} // namespace qelt
