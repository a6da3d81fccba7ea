#pragma once

// The user's glossary terms in the table "glossary", and the matcher of the
// enabled ones.

#include "QeltStore/QeltDatabase.h"

#include "QeltCore/glossary/GlossaryMatcher.h"
#include "QeltCore/glossary/GlossaryTerm.h"

#include <QList>

namespace qelt
{

struct GlossaryRepository {
    QeltDatabasePtr database;

    explicit GlossaryRepository(QeltDatabasePtr database);

    // Every term (or only the enabled ones), ordered by term (bytes of its text).
    StoreResult<QList<GlossaryTerm>> all(bool enabledOnly) const;
    // Inserts the term or updates the stored one of the same text (which keeps
    // its id and creation time).
    StoreResult<void> upsert(const GlossaryTerm& term) const;
    StoreResult<void> deleteTerm(const QString& term) const;
    StoreResult<GlossaryMatcher> matcher() const;
};

} // namespace qelt
