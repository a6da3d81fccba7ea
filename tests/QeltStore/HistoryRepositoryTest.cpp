#include "StoreTestSupport.h"
#include "common/TestEnvironment.h"

#include "QeltStore/HistoryRepository.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace qelt
{
namespace
{

using test::rawExecute;
using test::rawQuery;

HistoryEntry makeEntry(const QString& channel, std::optional<QString> imageName = std::nullopt)
{
    HistoryEntry entry;
    entry.ts = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 891), QTimeZone::utc());
    entry.channel = channel;
    entry.input = QStringLiteral("你好，世界");
    entry.output = QStringLiteral("Hello, world");
    entry.service = QStringLiteral("DeepSeek · deepseek-chat");
    entry.appName = QStringLiteral("Mousepad");
    entry.llmMs = 1234;
    entry.writePath = QStringLiteral("ax");
    entry.imageName = std::move(imageName);
    return entry;
}

class HistoryRepositoryTest : public test::TempDatabaseTest
{
protected:
    void SetUp() override
    {
        test::TempDatabaseTest::SetUp();
        history = std::make_unique<HistoryRepository>(db);
    }

    std::vector<HistoryEntry> all()
    {
        auto rows = history->all();
        EXPECT_TRUE(rows.has_value());
        return rows.value_or(std::vector<HistoryEntry> {});
    }

    std::unique_ptr<HistoryRepository> history;
};

TEST_F(HistoryRepositoryTest, RecordedEntryReadsBackNewestFirstWithItsIdAndFields)
{
    const HistoryEntry first = makeEntry(QStringLiteral("翻译"));
    HistoryEntry second = makeEntry(QStringLiteral("改写"));
    second.appName.reset();
    second.writePath.reset();
    second.ts = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(history->record(first).has_value());
    ASSERT_TRUE(history->record(second).has_value());

    const std::vector<HistoryEntry> rows = all();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(history->count().value_or(-1), 2);
    HistoryEntry expectedSecond = second;
    expectedSecond.id = 2;
    HistoryEntry expectedFirst = first;
    expectedFirst.id = 1;
    EXPECT_EQ(rows[0], expectedSecond); // time kept to the millisecond
    EXPECT_EQ(rows[1], expectedFirst);
    EXPECT_EQ(
        rawQuery(dbPath(), QStringLiteral("SELECT ts, quote(app_name), quote(image_name) FROM history WHERE id = 1")),
        QStringList { "2025-03-04 05:06:07.891|'Mousepad'|NULL" });
}

TEST_F(HistoryRepositoryTest, ClearKeepsCountingIdsUpwards)
{
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(history->record(makeEntry(QStringLiteral("old"))).has_value());
    }
    ASSERT_TRUE(history->clear().has_value());
    EXPECT_EQ(history->count().value_or(-1), 0);
    ASSERT_TRUE(history->record(makeEntry(QStringLiteral("new"))).has_value());
    const std::vector<HistoryEntry> rows = all();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 4);
}

TEST_F(HistoryRepositoryTest, EntryWithATakenIdIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(history->record(makeEntry(QStringLiteral("first"))).has_value());
    HistoryEntry clash = makeEntry(QStringLiteral("clash"));
    clash.id = 1;
    auto refused = history->record(clash);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, StoreError::Kind::statement);
    const std::vector<HistoryEntry> rows = all();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].channel, QStringLiteral("first"));
}

TEST_F(HistoryRepositoryTest, ImageReferencesAreListedOnceAndClearedByName)
{
    const QString a = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001.png");
    const QString b = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002.png");
    const QString c = QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003.png");
    for (const auto& name :
        { std::optional(a), std::optional(a), std::optional(b), std::optional(c), std::optional<QString>() }) {
        ASSERT_TRUE(history->record(makeEntry(QStringLiteral("shot"), name)).has_value());
    }
    EXPECT_EQ(history->referencedImageNames().value_or(QSet<QString> {}), (QSet<QString> { a, b, c }));

    ASSERT_TRUE(history->clearImageReferences({ a, b }).has_value());
    EXPECT_EQ(history->referencedImageNames().value_or(QSet<QString> {}), QSet<QString> { c });
    EXPECT_EQ(history->count().value_or(-1), 5); // rows stay

    ASSERT_TRUE(history->clearAllImageReferences().has_value());
    EXPECT_TRUE(history->referencedImageNames().value_or(QSet<QString> { c }).isEmpty());
}

TEST_F(HistoryRepositoryTest, ClearingNoNamesRunsNoStatementAtAll)
{
    // With the database held by another program any statement would fail.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; DELETE FROM settings;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(history->clearImageReferences({}).has_value());
    auto blocked = history->clearImageReferences({ QStringLiteral("X.png") });
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().kind, StoreError::Kind::locked);
    sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
}

TEST_F(HistoryRepositoryTest, ClearsMoreNamesThanOneStatementCanBind)
{
    QStringList names;
    for (int i = 0; i < 40000; ++i) {
        names.append(QStringLiteral("name-%1.png").arg(i));
    }
    ASSERT_TRUE(history->record(makeEntry(QStringLiteral("early"), names.first())).has_value());
    ASSERT_TRUE(history->record(makeEntry(QStringLiteral("late"), names.last())).has_value());
    ASSERT_TRUE(history->record(makeEntry(QStringLiteral("other"), QStringLiteral("kept.png"))).has_value());
    ASSERT_TRUE(history->clearImageReferences(names).has_value());
    EXPECT_EQ(history->referencedImageNames().value_or(QSet<QString> {}), QSet<QString> { QStringLiteral("kept.png") });
}

TEST_F(HistoryRepositoryTest, AnUnreadableRowIsSkippedWithALogLineAndTheRestStillLoads)
{
    ASSERT_TRUE(history->record(makeEntry(QStringLiteral("before"))).has_value());
    // What an invalid date used to be written as.
    ASSERT_EQ(rawExecute(dbPath(),
                  QStringLiteral("INSERT INTO history (ts, channel, input, output, service, llm_ms) "
                                 "VALUES ('0000-00-00 -1:-1:-1.-01', 'c', 'i', 'o', 's', 1)")),
        QString());
    ASSERT_TRUE(history->record(makeEntry(QStringLiteral("after"))).has_value());
    test::LogCapture capture;
    const std::vector<HistoryEntry> rows = all();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].channel, QStringLiteral("after"));
    EXPECT_EQ(rows[1].channel, QStringLiteral("before"));
    EXPECT_TRUE(capture.contains(QStringLiteral("历史记录第 2 条无法读取，已跳过")));
    EXPECT_EQ(history->count().value_or(-1), 3); // nothing is dropped from the file
}

TEST_F(HistoryRepositoryTest, InvalidDatesAreRefusedAndNothingIsWritten)
{
    const struct {
        const char* name;
        QDateTime ts;
    } cases[] = {
        { "no date at all", QDateTime() },
        { "year past 9999", QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc()) },
        { "year before 1", QDateTime(QDate(-3, 1, 1), QTime(0, 0), QTimeZone::utc()) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryEntry entry = makeEntry(QStringLiteral("x"));
        entry.ts = c.ts;
        auto refused = history->record(entry);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind, StoreError::Kind::encoding);
    }
    EXPECT_EQ(history->count().value_or(-1), 0);
    HistoryEntry last = makeEntry(QStringLiteral("last"));
    last.ts = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc());
    ASSERT_TRUE(history->record(last).has_value());
    ASSERT_EQ(all().size(), 1u);
    EXPECT_EQ(all()[0].ts, last.ts);
}

TEST_F(HistoryRepositoryTest, PagesReadNewestFirstFromWhereTheLastOneEnded)
{
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(history->record(makeEntry(QStringLiteral("row %1").arg(i))).has_value());
    }
    auto ids = [](const StoreResult<std::vector<HistoryEntry>>& page) {
        std::vector<qint64> out;
        for (const HistoryEntry& entry : page.value_or(std::vector<HistoryEntry> {})) {
            out.push_back(entry.id.value_or(-1));
        }
        return out;
    };
    EXPECT_EQ(ids(history->page(std::nullopt, 2)), (std::vector<qint64> { 5, 4 }));
    EXPECT_EQ(ids(history->page(4, 2)), (std::vector<qint64> { 3, 2 }));
    EXPECT_EQ(ids(history->page(2, 2)), (std::vector<qint64> { 1 }));
    EXPECT_TRUE(ids(history->page(1, 2)).empty());
    const auto whole = history->page(std::nullopt, 10);
    ASSERT_TRUE(whole.has_value());
    ASSERT_EQ(whole->size(), 5u);
    HistoryEntry expected = makeEntry(QStringLiteral("row 3"));
    expected.id = 3;
    EXPECT_EQ((*whole)[2], expected);
    EXPECT_EQ(*whole, all());
}

// ------------------------------------------------------------ coded form

TEST(HistoryEntryTest, EncodesKeysInOrderAndLeavesOutAbsentValues)
{
    struct Case {
        const char* name;
        HistoryEntry entry;
        const char* json;
    };
    HistoryEntry full = makeEntry(QStringLiteral("翻译"), QStringLiteral("A.png"));
    full.id = 7;
    HistoryEntry bare = makeEntry(QStringLiteral("custom"));
    bare.appName.reset();
    bare.writePath.reset();
    bare.input.clear();
    const Case cases[] = {
        { "every field", full,
            R"({"id":7,"ts":"2025-03-04T05:06:07Z","channel":"翻译","input":"你好，世界","output":"Hello, world",)"
            R"("service":"DeepSeek · deepseek-chat","app_name":"Mousepad","llm_ms":1234,"write_path":"ax","image_name":"A.png"})" },
        { "absent optionals, empty text kept", bare,
            R"({"ts":"2025-03-04T05:06:07Z","channel":"custom","input":"","output":"Hello, world",)"
            R"("service":"DeepSeek · deepseek-chat","llm_ms":1234})" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(json::dump(testCase.entry.toJson()), QByteArray(testCase.json));
        auto decoded = HistoryEntry::fromJson(testCase.entry.toJson());
        ASSERT_TRUE(decoded.has_value());
        HistoryEntry expected = testCase.entry;
        expected.ts = expected.ts.addMSecs(-expected.ts.time().msec()); // ISO text carries whole seconds
        EXPECT_EQ(*decoded, expected);
    }
}

TEST(HistoryEntryTest, DecodingRequiresTheSixFieldsAndAcceptsNullOptionals)
{
    const json::OrderedJson base = makeEntry(QStringLiteral("c")).toJson();
    for (const char* key : { "ts", "channel", "input", "output", "service", "llm_ms" }) {
        SCOPED_TRACE(key);
        json::OrderedJson missing = base;
        missing.erase(key);
        EXPECT_FALSE(HistoryEntry::fromJson(missing).has_value());
    }
    json::OrderedJson nulls = base;
    nulls["id"] = nullptr;
    nulls["app_name"] = nullptr;
    nulls["write_path"] = nullptr;
    nulls["image_name"] = nullptr;
    auto decoded = HistoryEntry::fromJson(nulls);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->id, std::nullopt);
    EXPECT_EQ(decoded->appName, std::nullopt);
    json::OrderedJson wrongType = base;
    wrongType["llm_ms"] = "fast";
    EXPECT_FALSE(HistoryEntry::fromJson(wrongType).has_value());
}

} // namespace
} // namespace qelt
