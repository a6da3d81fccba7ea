#pragma once

// The user's glossary terms in the table "glossary", and the matcher of the
// enabled ones.

#include "QeltStore/QeltDatabase.h"

#include "QeltCore/time/Clock.h"

#include "QeltCore/glossary/GlossaryMatcher.h"
#include "QeltCore/glossary/GlossaryTerm.h"

#include <QList>

namespace qelt
{

struct GlossaryRepository {
    QeltDatabasePtr database;
    // Stamps the rows it writes.
    const Clock* clock;

    explicit GlossaryRepository(QeltDatabasePtr database, const Clock& wallClock = systemClock());

    // Every term (or only the enabled ones), ordered by term (bytes of its text).
    [[nodiscard]] StoreResult<QList<GlossaryTerm>> all(bool enabledOnly) const;
    // Inserts the term or updates the stored one of the same text (which keeps
    // its id and creation time).
    [[nodiscard]] StoreResult<void> upsert(const GlossaryTerm& term) const;
    [[nodiscard]] StoreResult<void> deleteTerm(const QString& term) const;
    [[nodiscard]] StoreResult<GlossaryMatcher> matcher() const;
};

} // namespace qelt
