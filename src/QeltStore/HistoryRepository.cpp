#include "QeltStore/HistoryRepository.h"

namespace qelt
{

HistoryRepository::HistoryRepository(QeltDatabasePtr database)
    : database(std::move(database))
{
}

StoreResult<void> HistoryRepository::record(const HistoryEntry& entry) const
{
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
    return database->queue().write([&](Connection& db) -> StoreResult<void> {
        auto inserted = db.insert(HistoryEntry::tableName, columns, arguments);
        if (!inserted) {
            return std::unexpected(inserted.error());
        }
        return {};
    });
}

StoreResult<std::vector<HistoryEntry>> HistoryRepository::all() const
{
    return database->queue().read([](Connection& db) -> StoreResult<std::vector<HistoryEntry>> {
        auto rows = db.fetchAll(QStringLiteral("SELECT * FROM \"history\" ORDER BY \"id\" DESC"));
        if (!rows) {
            return std::unexpected(rows.error());
        }
        std::vector<HistoryEntry> entries;
        entries.reserve(rows->size());
        for (const SqlRow& row : *rows) {
            auto entry = HistoryEntry::fromRow(row);
            if (!entry) {
                return std::unexpected(entry.error());
            }
            entries.push_back(std::move(*entry));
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
