#pragma once

// Turns an event, the rule involved and the selection's context into one
// feedback row; blanks stored edit diffs, empties the log, and computes the
// share of expanded capsules that were accepted.

#include "QeltStore/FeedbackRecord.h"
#include "QeltStore/QeltDatabase.h"

#include "QeltCore/time/Clock.h"

#include "QeltCore/context/ContextSnapshot.h"
#include "QeltCore/rules/Rule.h"

#include <optional>

namespace qelt
{

struct FeedbackRecorder {
    QeltDatabasePtr database;
    // Stamps the rows it writes.
    const Clock* clock;
    // Whether record() keeps the edit diff it is given.
    bool recordsEditDiff = false;

    FeedbackRecorder(QeltDatabasePtr database, bool recordsEditDiff, const Clock& wallClock = systemClock());

    [[nodiscard]] StoreResult<void> record(FeedbackEventKind event, const Rule* rule, const ContextSnapshot* snapshot,
        std::optional<qint64> latencyMs, const std::optional<QString>& editDiff) const;
    // Stores a row made by makeRecord() (from any thread).
    [[nodiscard]] StoreResult<void> write(const FeedbackRecord& row) const;
    [[nodiscard]] StoreResult<void> purgeEditDiffs() const;
    [[nodiscard]] StoreResult<void> purgeAll() const;
    // Accepted events divided by expanded events since the date; nothing when
    // no capsule was expanded since then.
    [[nodiscard]] StoreResult<std::optional<double>> replacementRate(const QDateTime& since) const;

    // The row that record() stores (its time is the given one).
    FeedbackRecord makeRecord(FeedbackEventKind event, const Rule* rule, const ContextSnapshot* snapshot,
        std::optional<qint64> latencyMs, const std::optional<QString>& editDiff, const QDateTime& now) const;
};

} // namespace qelt
