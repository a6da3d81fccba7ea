#pragma once

// The history table: one row per finished translation, rewrite or custom
// action. Rows are only added one at a time and only removed all at once.

#include "QeltStore/HistoryEntry.h"
#include "QeltStore/QeltDatabase.h"

#include <QSet>
#include <QStringList>

#include <vector>

namespace qelt
{

struct HistoryRepository {
    QeltDatabasePtr database;

    explicit HistoryRepository(QeltDatabasePtr database);

    // Inserts the entry (its id is ignored when absent: SQLite assigns the next one).
    [[nodiscard]] StoreResult<void> record(const HistoryEntry& entry) const;
    // The same, failing as `locked` at once while another connection holds
    // the database instead of waiting for it.
    [[nodiscard]] StoreResult<void> recordWithoutWaiting(const HistoryEntry& entry) const;
    // Inserting an entry whose time is no storable date (HistoryEntry::
    // isStorableDate) fails with an encoding error and writes nothing.
    // Every row, newest first (by id, descending). A row that cannot be read
    // is left out, with a line in the log; the others still load.
    [[nodiscard]] StoreResult<std::vector<HistoryEntry>> all() const;
    // Up to `limit` rows, newest first, of those older than the row with the
    // id `before` (all rows when none): a list shown a page at a time asks
    // for the next page with the id of the last row it has.
    [[nodiscard]] StoreResult<std::vector<HistoryEntry>> page(std::optional<qint64> before, qint64 limit) const;
    [[nodiscard]] StoreResult<qint64> count() const;
    // Deletes every row; later rows still get higher ids than any earlier one.
    [[nodiscard]] StoreResult<void> clear() const;

    [[nodiscard]] StoreResult<QSet<QString>> referencedImageNames() const;
    [[nodiscard]] StoreResult<void> clearAllImageReferences() const;
    // Drops the screenshot name from every row that names one of these; an
    // empty list runs no statement at all.
    [[nodiscard]] StoreResult<void> clearImageReferences(const QStringList& names) const;

private:
    [[nodiscard]] StoreResult<void> insert(const HistoryEntry& entry, bool wait) const;
};

} // namespace qelt
