#include "QeltStore/HistoryRepository.h"

#include "QeltCore/Log.h"

namespace qelt
{

HistoryRepository::HistoryRepository(QeltDatabasePtr db)
    : database(std::move(db))
{
}

StoreResult<void> HistoryRepository::record(const HistoryEntry& entry) const
{
    return insert(entry, true);
}

StoreResult<void> HistoryRepository::recordWithoutWaiting(const HistoryEntry& entry) const
{
    return insert(entry, false);
}

StoreResult<void> HistoryRepository::insert(const HistoryEntry& entry, bool wait) const
{
    // A time outside the years 1 to 9999 has no stored form that reads back.
    if (!HistoryEntry::isStorableDate(entry.ts)) {
        return std::unexpected(StoreError { StoreError::Kind::encoding, 0, QStringLiteral("history ts") });
    }
    QStringList columns;
    SqlArguments arguments;
    if (entry.id) {
        columns.append(QStringLiteral("id"));
        arguments.push_back(sql::value(*entry.id));
    }
    columns << QStringLiteral("ts") << QStringLiteral("channel") << QStringLiteral("input") << QStringLiteral("output")
            << QStringLiteral("service") << QStringLiteral("app_name") << QStringLiteral("llm_ms")
            << QStringLiteral("write_path") << QStringLiteral("image_name");
    arguments.insert(arguments.end(),
        { sql::value(entry.ts), sql::value(entry.channel), sql::value(entry.input), sql::value(entry.output),
            sql::value(entry.service), sql::value(entry.appName), sql::value(entry.llmMs), sql::value(entry.writePath),
            sql::value(entry.imageName) });
    auto block = [&](Connection& db) -> StoreResult<void> {
        auto inserted = db.insert(HistoryEntry::tableName, columns, arguments);
        if (!inserted) {
            return std::unexpected(inserted.error());
        }
        return {};
    };
    return wait ? database->queue().write(block) : database->queue().writeWithoutWaiting(block);
}

StoreResult<std::vector<HistoryEntry>> HistoryRepository::all() const
{
    return page(std::nullopt, -1);
}

StoreResult<std::vector<HistoryEntry>> HistoryRepository::page(std::optional<qint64> before, qint64 limit) const
{
    QString statement = QStringLiteral("SELECT ") + HistoryEntry::selectColumns + QStringLiteral(" FROM \"history\"");
    SqlArguments arguments;
    if (before) {
        statement += QStringLiteral(" WHERE \"id\" < ?");
        arguments.push_back(sql::value(*before));
    }
    // A negative limit is none at all in SQLite.
    statement += QStringLiteral(" ORDER BY \"id\" DESC LIMIT ?");
    arguments.push_back(sql::value(limit));
    return database->queue().read([&](Connection& db) -> StoreResult<std::vector<HistoryEntry>> {
        std::vector<HistoryEntry> entries;
        auto stepped = db.forEach(statement, arguments, [&](const SqlCursor& row) {
            auto entry = HistoryEntry::fromCursor(row);
            if (!entry) {
                // One damaged row must not hide the whole history.
                log::write(QStringLiteral("历史记录第 %1 条无法读取，已跳过").arg(row.integer(0).value_or(0)));
                return;
            }
            entries.push_back(std::move(*entry));
        });
        if (!stepped) {
            return std::unexpected(stepped.error());
        }
        return entries;
    });
}

StoreResult<qint64> HistoryRepository::count() const
{
    return database->queue().read([](Connection& db) { return db.count(HistoryEntry::tableName); });
}

StoreResult<void> HistoryRepository::clear() const
{
    return database->queue().write(
        [](Connection& db) { return db.execute(QStringLiteral("DELETE FROM \"history\"")); });
}

StoreResult<QSet<QString>> HistoryRepository::referencedImageNames() const
{
    return database->queue().read([](Connection& db) -> StoreResult<QSet<QString>> {
        auto values = db.fetchColumn(QStringLiteral("SELECT image_name FROM history WHERE image_name IS NOT NULL"));
        if (!values) {
            return std::unexpected(values.error());
        }
        QSet<QString> names;
        for (const SqlValue& value : *values) {
            if (const auto* text = std::get_if<QString>(&value)) {
                names.insert(*text);
            }
        }
        return names;
    });
}

StoreResult<void> HistoryRepository::clearAllImageReferences() const
{
    return database->queue().write([](Connection& db) {
        return db.execute(QStringLiteral("UPDATE history SET image_name = NULL WHERE image_name IS NOT NULL"));
    });
}

StoreResult<void> HistoryRepository::clearImageReferences(const QStringList& names) const
{
    if (names.isEmpty()) {
        return {};
    }
    // SQLite binds at most 32,766 arguments per statement; a longer list is
    // cleared in several statements of the same transaction.
    constexpr qsizetype kMaxArguments = 32766;
    return database->queue().write([&](Connection& db) -> StoreResult<void> {
        for (qsizetype start = 0; start < names.size(); start += kMaxArguments) {
            const qsizetype end = std::min(names.size(), start + kMaxArguments);
            QStringList placeholders;
            SqlArguments arguments;
            for (qsizetype i = start; i < end; ++i) {
                placeholders.append(QStringLiteral("?"));
                arguments.push_back(sql::value(names[i]));
            }
            const QString statement = QStringLiteral("UPDATE history SET image_name = NULL WHERE image_name IN (")
                + placeholders.join(QLatin1Char(',')) + QLatin1Char(')');
            if (auto done = db.execute(statement, arguments); !done) {
                return done;
            }
        }
        return {};
    });
}

} // namespace qelt
