#include "QeltStore/RuleStateRepository.h"

#include <QDateTime>

namespace qelt
{

RuleStateRepository::RuleStateRepository(QeltDatabasePtr db, const Clock& wallClock)
    : database(std::move(db))
    , clock(&wallClock)
{
}

StoreResult<QHash<QString, RuleStateRepository::State>> RuleStateRepository::states() const
{
    return database->queue().read([](Connection& db) -> StoreResult<QHash<QString, State>> {
        auto rows = db.fetchAll(QStringLiteral("SELECT rule_id, enabled, weight_override FROM rules_user_state"));
        if (!rows) {
            return std::unexpected(rows.error());
        }
        QHash<QString, State> result;
        for (const SqlRow& row : *rows) {
            State state;
            state.enabled = row.integer(QStringLiteral("enabled")).value_or(1) != 0;
            state.weightOverride = row.real(QStringLiteral("weight_override"));
            result.insert(row.text(QStringLiteral("rule_id")).value_or(QString()), state);
        }
        return result;
    });
}

StoreResult<void> RuleStateRepository::set(
    const QString& ruleId, bool enabled, std::optional<double> weightOverride) const
{
    const SqlArguments arguments { sql::value(ruleId), sql::value(enabled), sql::value(weightOverride),
        sql::value(clock->utcNow()) };
    return database->queue().write([&](Connection& db) {
        return db.execute(
            QStringLiteral("INSERT INTO rules_user_state (rule_id, enabled, weight_override, updated_at) VALUES (?, ?, "
                           "?, ?)\n"
                           "ON CONFLICT(rule_id) DO UPDATE SET\n"
                           "    enabled = excluded.enabled,\n"
                           "    weight_override = excluded.weight_override,\n"
                           "    updated_at = excluded.updated_at"),
            arguments);
    });
}

StoreResult<std::vector<Rule>> RuleStateRepository::apply(const std::vector<Rule>& rules) const
{
    auto stored = states();
    if (!stored) {
        return std::unexpected(stored.error());
    }
    std::vector<Rule> result;
    result.reserve(rules.size());
    for (const Rule& rule : rules) {
        const auto found = stored->constFind(rule.id);
        if (found == stored->cend()) {
            result.push_back(rule);
            continue;
        }
        if (!found->enabled) {
            continue;
        }
        Rule changed = rule;
        if (found->weightOverride) {
            changed.weight = *found->weightOverride;
        }
        result.push_back(std::move(changed));
    }
    return result;
}

} // namespace qelt
