#include "QeltStore/GlossaryRepository.h"

#include <QDateTime>

namespace qelt
{

GlossaryRepository::GlossaryRepository(QeltDatabasePtr db, const Clock& wallClock)
    : database(std::move(db))
    , clock(&wallClock)
{
}

StoreResult<QList<GlossaryTerm>> GlossaryRepository::all(bool enabledOnly) const
{
    const QString statement = enabledOnly
        ? QStringLiteral("SELECT term, translation, note, enabled FROM glossary WHERE enabled = 1 ORDER BY term")
        : QStringLiteral("SELECT term, translation, note, enabled FROM glossary ORDER BY term");
    return database->queue().read([&](Connection& db) -> StoreResult<QList<GlossaryTerm>> {
        auto rows = db.fetchAll(statement);
        if (!rows) {
            return std::unexpected(rows.error());
        }
        QList<GlossaryTerm> terms;
        terms.reserve(qsizetype(rows->size()));
        for (const SqlRow& row : *rows) {
            GlossaryTerm term;
            term.term = row.text(QStringLiteral("term")).value_or(QString());
            term.translation = row.text(QStringLiteral("translation")).value_or(QString());
            term.note = row.text(QStringLiteral("note"));
            term.enabled = row.integer(QStringLiteral("enabled")).value_or(0) != 0;
            terms.append(std::move(term));
        }
        return terms;
    });
}

StoreResult<void> GlossaryRepository::upsert(const GlossaryTerm& term) const
{
    const SqlArguments arguments { sql::value(term.term), sql::value(term.translation), sql::value(term.note),
        sql::value(term.enabled), sql::value(clock->utcNow()) };
    return database->queue().write([&](Connection& db) {
        return db.execute(QStringLiteral("INSERT INTO glossary (term, translation, note, enabled, created_at) VALUES "
                                         "(?, ?, ?, ?, ?)\n"
                                         "ON CONFLICT(term) DO UPDATE SET\n"
                                         "    translation = excluded.translation,\n"
                                         "    note = excluded.note,\n"
                                         "    enabled = excluded.enabled"),
            arguments);
    });
}

StoreResult<void> GlossaryRepository::deleteTerm(const QString& term) const
{
    return database->queue().write([&](Connection& db) {
        return db.execute(QStringLiteral("DELETE FROM glossary WHERE term = ?"), { sql::value(term) });
    });
}

StoreResult<GlossaryMatcher> GlossaryRepository::matcher() const
{
    auto terms = all(true);
    if (!terms) {
        return std::unexpected(terms.error());
    }
    return GlossaryMatcher(*terms);
}

} // namespace qelt
