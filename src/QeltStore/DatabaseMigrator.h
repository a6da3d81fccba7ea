#pragma once

// Ordered schema migrations. The identifiers of the applied migrations are
// recorded in the database's own table "qelt_migrations"; each pending
// migration runs, and is recorded, in one transaction.

#include "QeltStore/DatabaseQueue.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace qelt
{

class DatabaseMigrator
{
public:
    using Migration = std::function<StoreResult<void>(Connection&)>;

    static const QString tableName; // "qelt_migrations"

    void registerMigration(const QString& identifier, Migration migration);
    QStringList identifiers() const;

    // The identifiers recorded in the database, in the order they were applied.
    [[nodiscard]] static StoreResult<QStringList> appliedIdentifiers(DatabaseQueue& queue);

    // Applies every registered migration that is not recorded yet, in
    // registration order, each in its own transaction. A failing migration is
    // rolled back and stops the run. A database that records an identifier this
    // migrator does not know was written by a newer version: it is refused
    // before anything is written.
    [[nodiscard]] StoreResult<void> migrate(DatabaseQueue& queue) const;

private:
    std::vector<std::pair<QString, Migration>> m_migrations;
};

} // namespace qelt
