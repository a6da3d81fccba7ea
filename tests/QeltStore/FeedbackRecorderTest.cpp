#include "StoreTestSupport.h"

#include "QeltStore/FeedbackRecorder.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace qelt
{
namespace
{

using test::rawExecute;
using test::rawQuery;

class FeedbackRecorderTest : public test::TempDatabaseTest
{
protected:
    // The stored row: event|rule_id|app_bundle|url_host|lang|len_bucket|latency_ms|edit_diff.
    QStringList rows()
    {
        return rawQuery(dbPath(),
            QStringLiteral("SELECT event, rule_id, app_bundle, url_host, lang, len_bucket, "
                           "latency_ms, edit_diff FROM feedback ORDER BY id"));
    }
};

ContextSnapshot snapshot(std::optional<QString> selection, std::optional<QString> url)
{
    ContextSnapshot context;
    context.app = AppInfo { QStringLiteral("org.xfce.mousepad"), QStringLiteral("Mousepad") };
    if (selection) {
        context.selection = SelectionInfo(*selection, std::nullopt);
    }
    context.url = std::move(url);
    return context;
}

TEST_F(FeedbackRecorderTest, RecordStoresWhatTheContextProvides)
{
    Rule rule;
    rule.id = QStringLiteral("mail-polish");
    struct Case {
        const char* name;
        FeedbackEventKind kind;
        const Rule* rule;
        std::optional<ContextSnapshot> context;
        std::optional<qint64> latency;
        bool recordsEditDiff;
        QString row;
    };
    const Case cases[] = {
        { "nothing given, diffs off", FeedbackEventKind::shown, nullptr, std::nullopt, std::nullopt, false,
            "shown|NULL|NULL|NULL|NULL|NULL|NULL|NULL" },
        { "nothing given, diffs on", FeedbackEventKind::shown, nullptr, std::nullopt, std::nullopt, true,
            "shown|NULL|NULL|NULL|NULL|NULL|NULL|d" },
        { "snapshot without selection", FeedbackEventKind::silent, &rule,
            snapshot(std::nullopt, QStringLiteral("https://Mail.Example.com:8443/inbox")), std::nullopt, false,
            "silent|mail-polish|org.xfce.mousepad|Mail.Example.com|NULL|NULL|NULL|NULL" },
        { "snapshot with selection", FeedbackEventKind::expanded, &rule,
            snapshot(QStringLiteral("这是一段中文"), std::nullopt), 120, false,
            "expanded|mail-polish|org.xfce.mousepad|NULL|zh|xs|120|NULL" },
        { "address without host", FeedbackEventKind::shown, nullptr,
            snapshot(QStringLiteral("plain english words here"), QStringLiteral("not a url")), 0, false,
            "shown|NULL|org.xfce.mousepad|NULL|en|s|0|NULL" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_TRUE(rawExecute(dbPath(), QStringLiteral("DELETE FROM feedback")).isEmpty());
        FeedbackRecorder recorder(db, testCase.recordsEditDiff);
        const ContextSnapshot* context = testCase.context ? &*testCase.context : nullptr;
        ASSERT_TRUE(recorder.record(testCase.kind, testCase.rule, context, testCase.latency, QStringLiteral("d")));
        EXPECT_EQ(rows(), QStringList { testCase.row });
    }
}

TEST_F(FeedbackRecorderTest, LengthBucketsFollowTheSelectionLength)
{
    struct Case {
        int length;
        const char* bucket;
    };
    FeedbackRecorder recorder(db, false);
    for (const Case& testCase : { Case { 19, "xs" }, Case { 20, "s" }, Case { 79, "s" }, Case { 80, "m" },
             Case { 199, "m" }, Case { 200, "l" }, Case { 799, "l" }, Case { 800, "xl" } }) {
        SCOPED_TRACE(testCase.length);
        const ContextSnapshot context = snapshot(QString(testCase.length, QLatin1Char('a')), std::nullopt);
        const FeedbackRecord record = recorder.makeRecord(
            FeedbackEventKind::shown, nullptr, &context, std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc());
        EXPECT_EQ(record.lenBucket, QString::fromLatin1(testCase.bucket));
    }
}

TEST_F(FeedbackRecorderTest, ReplacementRateCountsFromTheDateOn)
{
    const QDateTime since(QDate(2025, 6, 1), QTime(12, 0), QTimeZone::utc());
    auto insert = [&](const char* event, const QDateTime& ts) {
        FeedbackRecord record;
        record.ts = ts;
        record.event = *feedbackEventKindFromRawValue(QString::fromLatin1(event));
        ASSERT_TRUE(db->queue().write([&](Connection& c) { return record.insert(c); }).has_value());
    };
    FeedbackRecorder recorder(db, false);
    insert("accepted", since.addSecs(10));
    insert("expanded", since.addMSecs(-1)); // before the date
    EXPECT_EQ(recorder.replacementRate(since).value(), std::nullopt);

    for (int i = 0; i < 4; ++i) {
        insert("expanded", since.addSecs(i));
    }
    EXPECT_EQ(recorder.replacementRate(since).value(), 0.25);
    insert("accepted", since); // exactly at the date counts
    insert("accepted", since.addSecs(-60)); // earlier does not
    EXPECT_EQ(recorder.replacementRate(since).value(), 0.5);
}

TEST_F(FeedbackRecorderTest, PurgesBlankDiffsOrEmptyTheLog)
{
    FeedbackRecorder recorder(db, true);
    Rule rule;
    rule.id = QStringLiteral("r");
    const ContextSnapshot context = snapshot(QStringLiteral("hello"), QStringLiteral("https://example.org/"));
    ASSERT_TRUE(recorder.record(FeedbackEventKind::edited, &rule, &context, 5, QStringLiteral("-a +b")));
    ASSERT_TRUE(recorder.record(FeedbackEventKind::shown, nullptr, nullptr, std::nullopt, std::nullopt));
    const QStringList timesBefore = rawQuery(dbPath(), QStringLiteral("SELECT ts FROM feedback ORDER BY id"));

    ASSERT_TRUE(recorder.purgeEditDiffs());
    EXPECT_EQ(rows(),
        (QStringList {
            "edited|r|org.xfce.mousepad|example.org|en|xs|5|NULL", "shown|NULL|NULL|NULL|NULL|NULL|NULL|NULL" }));
    EXPECT_EQ(rawQuery(dbPath(), QStringLiteral("SELECT ts FROM feedback ORDER BY id")), timesBefore);

    ASSERT_TRUE(recorder.purgeAll());
    EXPECT_TRUE(rows().isEmpty());
    ASSERT_TRUE(recorder.record(FeedbackEventKind::shown, nullptr, nullptr, std::nullopt, std::nullopt));
    EXPECT_EQ(rawQuery(dbPath(), QStringLiteral("SELECT id FROM feedback")), QStringList { "3" });
}

TEST(FeedbackRecordTest, CodedFormAndKinds)
{
    const char* const kinds[] = { "shown", "expanded", "accepted", "dismissed", "edited", "silent" };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rawValue(FeedbackEventKind(i)), QString::fromLatin1(kinds[i]));
        EXPECT_EQ(feedbackEventKindFromRawValue(QString::fromLatin1(kinds[i])), FeedbackEventKind(i));
    }
    EXPECT_EQ(feedbackEventKindFromRawValue(QStringLiteral("Shown")), std::nullopt);

    FeedbackRecord record;
    record.ts = QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc());
    record.event = FeedbackEventKind::silent;
    record.ruleId = QStringLiteral("r");
    record.lang = QStringLiteral("zh");
    record.latencyMs = 9;
    EXPECT_EQ(json::dump(record.toJson()),
        QByteArray(R"({"ts":"2025-01-01T00:00:00Z","event":"silent","lang":"zh","rule_id":"r","latency_ms":9})"));
    EXPECT_EQ(FeedbackRecord::fromJson(record.toJson()), record);
    json::OrderedJson unknown = record.toJson();
    unknown["event"] = "liked";
    EXPECT_FALSE(FeedbackRecord::fromJson(unknown).has_value());
    json::OrderedJson missing = record.toJson();
    missing.erase("ts");
    EXPECT_FALSE(FeedbackRecord::fromJson(missing).has_value());
}

} // namespace
} // namespace qelt
