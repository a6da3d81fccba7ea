#pragma once

// The application's one SQLite database, "qelt.db" in the support folder. It
// exists only migrated: every way of making one runs the migrations first.
// Repositories share it through a std::shared_ptr and run their statements on
// its queue.

#include "QeltStore/DatabaseMigrator.h"
#include "QeltStore/DatabaseQueue.h"

#include <memory>

namespace qelt
{

class QeltDatabase;
using QeltDatabasePtr = std::shared_ptr<QeltDatabase>;

class QeltDatabase final
{
public:
    // The support folder "~/.local/share/Qelt" and the file "qelt.db" in it.
    [[nodiscard]] static StoreResult<QString> defaultURL();
    // Opens (creating when needed) and migrates the database at defaultURL().
    [[nodiscard]] static StoreResult<QeltDatabasePtr> openDefault();
    // The same for a database file at any location. Its folder is created (or
    // tightened) for the user alone, 0700, and the database file and its
    // journal files are the user's alone, 0600.
    [[nodiscard]] static StoreResult<QeltDatabasePtr> open(const QString& filePath);
    // A fresh, unnamed in-memory database, migrated; nothing touches the disk.
    [[nodiscard]] static StoreResult<QeltDatabasePtr> inMemory();
    // Keeps the queue and runs the migrator on it.
    [[nodiscard]] static StoreResult<QeltDatabasePtr> create(std::unique_ptr<DatabaseQueue> queue);

    // "v1", "v2-history", "v3-history-image", registered in this order.
    static const DatabaseMigrator& migrator();

    DatabaseQueue& queue() const;

    QeltDatabase(const QeltDatabase&) = delete;
    QeltDatabase& operator=(const QeltDatabase&) = delete;

private:
    explicit QeltDatabase(std::unique_ptr<DatabaseQueue> queue);
    // Takes group and other permissions from the file (the user's own, not a
    // link); with `create`, a missing file is created empty, 0600.
    static void keepPrivate(const QString& filePath, bool create);

    std::unique_ptr<DatabaseQueue> m_queue;
};

} // namespace qelt
