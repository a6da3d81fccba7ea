#include "QeltStore/QeltDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qelt
{

namespace
{

StoreResult<void> migrateV1(Connection& db)
{
    return db.executeScript(QStringLiteral(
        "CREATE TABLE \"settings\" (\"key\" TEXT NOT NULL PRIMARY KEY, \"value\" TEXT NOT NULL, "
        "\"updated_at\" DATETIME NOT NULL);"
        "CREATE TABLE \"glossary\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"term\" TEXT NOT NULL UNIQUE, "
        "\"translation\" TEXT NOT NULL DEFAULT '', \"note\" TEXT, \"enabled\" BOOLEAN NOT NULL DEFAULT 1, "
        "\"created_at\" DATETIME NOT NULL);"
        "CREATE TABLE \"rules_user_state\" (\"rule_id\" TEXT NOT NULL PRIMARY KEY, "
        "\"enabled\" BOOLEAN NOT NULL DEFAULT 1, \"weight_override\" DOUBLE, \"updated_at\" DATETIME NOT NULL);"
        "CREATE TABLE \"feedback\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"ts\" DATETIME NOT NULL, "
        "\"event\" TEXT NOT NULL, \"rule_id\" TEXT, \"app_bundle\" TEXT, \"url_host\" TEXT, \"lang\" TEXT, "
        "\"len_bucket\" TEXT, \"latency_ms\" INTEGER, \"edit_diff\" TEXT);"
        "CREATE INDEX \"idx_feedback_ts\" ON \"feedback\"(\"ts\");"
        "CREATE INDEX \"idx_feedback_rule\" ON \"feedback\"(\"rule_id\");"));
}

StoreResult<void> migrateV2History(Connection& db)
{
    return db.executeScript(QStringLiteral(
        "CREATE TABLE \"history\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"ts\" DATETIME NOT NULL, "
        "\"channel\" TEXT NOT NULL, \"input\" TEXT NOT NULL, \"output\" TEXT NOT NULL, \"service\" TEXT NOT NULL, "
        "\"app_name\" TEXT, \"llm_ms\" INTEGER NOT NULL, \"write_path\" TEXT);"
        "CREATE INDEX \"idx_history_ts\" ON \"history\"(\"ts\");"));
}

StoreResult<void> migrateV3HistoryImage(Connection& db)
{
    return db.executeScript(QStringLiteral("ALTER TABLE \"history\" ADD COLUMN \"image_name\" TEXT;"));
}

} // namespace

const DatabaseMigrator& QeltDatabase::migrator()
{
    static const DatabaseMigrator instance = [] {
        DatabaseMigrator m;
        m.registerMigration(QStringLiteral("v1"), migrateV1);
        m.registerMigration(QStringLiteral("v2-history"), migrateV2History);
        m.registerMigration(QStringLiteral("v3-history-image"), migrateV3HistoryImage);
        return m;
    }();
    return instance;
}

QeltDatabase::QeltDatabase(std::unique_ptr<DatabaseQueue> queue)
    : m_queue(std::move(queue))
{
}

DatabaseQueue& QeltDatabase::queue() const
{
    return *m_queue;
}

StoreResult<QString> QeltDatabase::defaultURL()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        return std::unexpected(StoreError { StoreError::Kind::supportFolderUnavailable, 0, {} });
    }
    return QDir(base).filePath(QStringLiteral("Qelt/qelt.db"));
}

StoreResult<QeltDatabasePtr> QeltDatabase::openDefault()
{
    auto location = defaultURL();
    if (!location) {
        return std::unexpected(location.error());
    }
    return open(*location);
}

StoreResult<QeltDatabasePtr> QeltDatabase::open(const QString& filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        return std::unexpected(StoreError { StoreError::Kind::folderNotCreated, 0, folder });
    }
    auto queue = DatabaseQueue::open(filePath, DatabaseQueue::Configuration { .writeAheadJournal = true });
    if (!queue) {
        return std::unexpected(queue.error());
    }
    return create(std::move(*queue));
}

StoreResult<QeltDatabasePtr> QeltDatabase::inMemory()
{
    auto queue = DatabaseQueue::inMemory();
    if (!queue) {
        return std::unexpected(queue.error());
    }
    return create(std::move(*queue));
}

StoreResult<QeltDatabasePtr> QeltDatabase::create(std::unique_ptr<DatabaseQueue> queue)
{
    if (auto migrated = migrator().migrate(*queue); !migrated) {
        return std::unexpected(migrated.error());
    }
    return QeltDatabasePtr(new QeltDatabase(std::move(queue)));
}

} // namespace qelt
