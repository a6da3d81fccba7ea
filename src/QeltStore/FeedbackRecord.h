#pragma once

// One row of the local feedback log: an event with the rule involved, the
// application, the browser host, the selection's language and length class,
// an optional latency and an optional edit diff. Nothing leaves the machine.

#include "QeltStore/DatabaseQueue.h"

#include "QeltCore/Json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qelt
{

enum class FeedbackEventKind {
    shown,
    expanded,
    accepted,
    dismissed,
    edited,
    silent,
};

QString rawValue(FeedbackEventKind kind);
std::optional<FeedbackEventKind> feedbackEventKindFromRawValue(const QString& text);

struct FeedbackRecord {
    std::optional<qint64> id;
    QDateTime ts;
    FeedbackEventKind event = FeedbackEventKind::shown;
    std::optional<QString> ruleId;
    std::optional<QString> appBundle;
    std::optional<QString> urlHost;
    std::optional<QString> lang;
    std::optional<QString> lenBucket;
    std::optional<qint64> latencyMs;
    std::optional<QString> editDiff;

    bool operator==(const FeedbackRecord&) const = default;

    static const QString tableName; // "feedback"

    // Keys in this order: "id", "ts", "event", "lang", "rule_id", "app_bundle",
    // "url_host", "len_bucket", "latency_ms", "edit_diff"; "ts" and "event"
    // always, the others only when present; "ts" as ISO 8601 text in UTC.
    json::OrderedJson toJson() const;
    // Requires "ts" and "event" (a known kind); the others may be missing or null.
    [[nodiscard]] static StoreResult<FeedbackRecord> fromJson(const json::OrderedJson& object);

    [[nodiscard]] static StoreResult<FeedbackRecord> fromRow(const SqlRow& row);
    // Inserts the record; returns the new row id.
    [[nodiscard]] StoreResult<qint64> insert(Connection& db) const;
};

} // namespace qelt
