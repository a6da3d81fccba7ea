#include "QeltStore/FeedbackRecorder.h"

#include "QeltCore/context/LanguageHeuristic.h"

namespace qelt
{

FeedbackRecorder::FeedbackRecorder(QeltDatabasePtr db, bool withEditDiff, const Clock& wallClock)
    : database(std::move(db))
    , clock(&wallClock)
    , recordsEditDiff(withEditDiff)
{
}

FeedbackRecord FeedbackRecorder::makeRecord(FeedbackEventKind event, const Rule* rule, const ContextSnapshot* snapshot,
    std::optional<qint64> latencyMs, const std::optional<QString>& editDiff, const QDateTime& now) const
{
    FeedbackRecord record;
    record.ts = now;
    record.event = event;
    if (rule) {
        record.ruleId = rule->id;
    }
    if (snapshot) {
        record.appBundle = snapshot->app.bundleId;
        record.urlHost = snapshot->urlHost();
        if (snapshot->selection) {
            record.lang = rawValue(snapshot->selection->language);
            record.lenBucket = LanguageHeuristic::lengthBucket(snapshot->selection->text);
        }
    }
    record.latencyMs = latencyMs;
    if (recordsEditDiff) {
        record.editDiff = editDiff;
    }
    return record;
}

StoreResult<void> FeedbackRecorder::record(FeedbackEventKind event, const Rule* rule, const ContextSnapshot* snapshot,
    std::optional<qint64> latencyMs, const std::optional<QString>& editDiff) const
{
    return write(makeRecord(event, rule, snapshot, latencyMs, editDiff, clock->utcNow()));
}

StoreResult<void> FeedbackRecorder::write(const FeedbackRecord& row) const
{
    return database->queue().write([&](Connection& db) -> StoreResult<void> {
        auto inserted = row.insert(db);
        if (!inserted) {
            return std::unexpected(inserted.error());
        }
        return {};
    });
}

StoreResult<void> FeedbackRecorder::purgeEditDiffs() const
{
    return database->queue().write([](Connection& db) {
        return db.execute(QStringLiteral("UPDATE \"feedback\" SET \"edit_diff\" = NULL WHERE edit_diff IS NOT NULL"));
    });
}

StoreResult<void> FeedbackRecorder::purgeAll() const
{
    return database->queue().write(
        [](Connection& db) { return db.execute(QStringLiteral("DELETE FROM \"feedback\"")); });
}

StoreResult<std::optional<double>> FeedbackRecorder::replacementRate(const QDateTime& since) const
{
    return database->queue().read([&](Connection& db) -> StoreResult<std::optional<double>> {
        const QString condition = QStringLiteral("event = ? AND ts >= ?");
        auto expanded = db.count(FeedbackRecord::tableName, condition,
            { sql::value(rawValue(FeedbackEventKind::expanded)), sql::value(since) });
        if (!expanded) {
            return std::unexpected(expanded.error());
        }
        if (*expanded < 1) {
            return std::optional<double> {};
        }
        auto accepted = db.count(FeedbackRecord::tableName, condition,
            { sql::value(rawValue(FeedbackEventKind::accepted)), sql::value(since) });
        if (!accepted) {
            return std::unexpected(accepted.error());
        }
        return std::optional<double>(double(*accepted) / double(*expanded));
    });
}

} // namespace qelt
