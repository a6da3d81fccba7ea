#pragma once

// Per rule identifier: whether the user switched the rule off, and an optional
// replacement weight; applied to every freshly loaded list of rules.

#include "QeltStore/QeltDatabase.h"

#include "QeltCore/time/Clock.h"

#include "QeltCore/rules/Rule.h"

#include <QHash>

#include <optional>
#include <vector>

namespace qelt
{

struct RuleStateRepository {
    struct State {
        bool enabled = true;
        std::optional<double> weightOverride;

        bool operator==(const State&) const = default;
    };

    QeltDatabasePtr database;
    // Stamps the rows it writes.
    const Clock* clock;

    explicit RuleStateRepository(QeltDatabasePtr database, const Clock& wallClock = systemClock());

    [[nodiscard]] StoreResult<QHash<QString, State>> states() const;
    // Inserts or replaces the state; an absent weight clears a stored one.
    [[nodiscard]] StoreResult<void> set(
        const QString& ruleId, bool enabled, std::optional<double> weightOverride) const;
    // The rules in their order, without the disabled ones, with stored weights
    // put in place.
    [[nodiscard]] StoreResult<std::vector<Rule>> apply(const std::vector<Rule>& rules) const;
};

} // namespace qelt
