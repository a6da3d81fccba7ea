#include "QeltStore/DatabaseMigrator.h"

namespace qelt
{

const QString DatabaseMigrator::tableName = QStringLiteral("qelt_migrations");

void DatabaseMigrator::registerMigration(const QString& identifier, Migration migration)
{
    m_migrations.emplace_back(identifier, std::move(migration));
}

QStringList DatabaseMigrator::identifiers() const
{
    QStringList list;
    for (const auto& [identifier, migration] : m_migrations) {
        list.append(identifier);
    }
    return list;
}

StoreResult<QStringList> DatabaseMigrator::appliedIdentifiers(DatabaseQueue& queue)
{
    return queue.read([](Connection& db) -> StoreResult<QStringList> {
        auto exists = db.count(
            QStringLiteral("sqlite_master"), QStringLiteral("type = 'table' AND name = ?"), { sql::value(tableName) });
        if (!exists) {
            return std::unexpected(exists.error());
        }
        if (*exists == 0) {
            return QStringList {};
        }
        auto values = db.fetchColumn(QStringLiteral("SELECT identifier FROM \"%1\" ORDER BY rowid").arg(tableName));
        if (!values) {
            return std::unexpected(values.error());
        }
        QStringList identifiers;
        for (const SqlValue& value : *values) {
            if (const auto* text = std::get_if<QString>(&value)) {
                identifiers.append(*text);
            }
        }
        return identifiers;
    });
}

StoreResult<void> DatabaseMigrator::migrate(DatabaseQueue& queue) const
{
    auto applied = appliedIdentifiers(queue);
    if (!applied) {
        return std::unexpected(applied.error());
    }
    const QStringList known = identifiers();
    for (const QString& identifier : std::as_const(*applied)) {
        if (!known.contains(identifier)) {
            return std::unexpected(StoreError { StoreError::Kind::newerDatabase, 0, identifier });
        }
    }
    for (const auto& [identifier, migration] : m_migrations) {
        if (applied->contains(identifier)) {
            continue;
        }
        auto done = queue.write([&](Connection& db) -> StoreResult<void> {
            // Created with the first migration, so a failed first migration
            // leaves nothing behind.
            auto table
                = db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (identifier TEXT NOT NULL PRIMARY KEY)")
                                 .arg(tableName));
            if (!table) {
                return table;
            }
            if (auto migrated = migration(db); !migrated) {
                return migrated;
            }
            return db.execute(QStringLiteral("INSERT INTO \"%1\" (identifier) VALUES (?)").arg(tableName),
                { sql::value(identifier) });
        });
        if (!done) {
            StoreError error = done.error();
            // Failures to get at the file keep their kind; anything else is a failed migration.
            if (error.kind == StoreError::Kind::statement) {
                error.kind = StoreError::Kind::migration;
            }
            error.detail = identifier + QStringLiteral(": ") + error.detail;
            return std::unexpected(error);
        }
    }
    return {};
}

} // namespace qelt
