#include "QeltStore/QeltDatabase.h"

#include "QeltCore/Log.h"
#include "QeltCore/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // The history holds what the user selected and where: the folder and the
    // database's files are the user's alone.
    const QString folder = QFileInfo(filePath).absolutePath();
    if (auto made = files::makePrivateFolder(folder); !made) {
        if (!QFileInfo(folder).isDir()) {
            return std::unexpected(StoreError { StoreError::Kind::folderNotCreated, 0, folder });
        }
        log::write(made.error());
    }
    keepPrivate(filePath, true);
    auto queue = DatabaseQueue::open(filePath, DatabaseQueue::Configuration { .writeAheadJournal = true });
    // The journal files take the database's mode; ones an older version left
    // behind are tightened here.
    keepPrivate(filePath + QStringLiteral("-wal"), false);
    keepPrivate(filePath + QStringLiteral("-shm"), false);
    if (!queue) {
        return std::unexpected(queue.error());
    }
    return create(std::move(*queue));
}

void QeltDatabase::keepPrivate(const QString& filePath, bool create)
{
    const QByteArray path = QFile::encodeName(filePath);
    struct stat info {
    };
    if (::lstat(path.constData(), &info) != 0) {
        if (create) {
            // An empty file is an empty database; SQLite gives its journal
            // files the same mode.
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                static_cast<mode_t>(files::kPrivateFileMode));
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return;
    }
    if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) != 0) {
        ::chmod(path.constData(), info.st_mode & 0700);
    }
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
