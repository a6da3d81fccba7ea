#pragma once

// One row of the history: what went in, what came out, who answered, where,
// how long the model took, how the result was delivered, and the name of the
// screenshot that belongs to it.

#include "QeltStore/DatabaseQueue.h"

#include "QeltCore/Json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qelt
{

struct HistoryEntry {
    std::optional<qint64> id;
    QDateTime ts;
    QString channel;
    QString input;
    QString output;
    QString service;
    std::optional<QString> appName;
    qint64 llmMs = 0;
    std::optional<QString> writePath;
    std::optional<QString> imageName;

    bool operator==(const HistoryEntry&) const = default;

    static const QString tableName; // "history"

    // Coded form with the keys "id", "ts", "channel", "input", "output",
    // "service", "app_name", "llm_ms", "write_path", "image_name" in this order;
    // the four optional keys only when present; "ts" as ISO 8601 text in UTC.
    json::OrderedJson toJson() const;
    // Requires "ts", "channel", "input", "output", "service" and "llm_ms";
    // the optional keys may be missing or null.
    [[nodiscard]] static StoreResult<HistoryEntry> fromJson(const json::OrderedJson& object);

    // Row mapping by column name.
    [[nodiscard]] static StoreResult<HistoryEntry> fromRow(const SqlRow& row);
    // The columns, in the order fromCursor reads them.
    static const QString selectColumns;
    // Row mapping of a statement that selects selectColumns, in one pass.
    [[nodiscard]] static StoreResult<HistoryEntry> fromCursor(const SqlCursor& row);
    // Whether the time can be stored (and read back): a valid date in the
    // years 1 to 9999.
    static bool isStorableDate(const QDateTime& ts);
};

} // namespace qelt
