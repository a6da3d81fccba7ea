#pragma once

// Keeps the user's action list in the user defaults under "qelt.actions" as a
// versioned JSON archive. Loading always gives a usable list: a fresh
// installation or an empty list gets the seed, which is saved at once; a
// readable list is repaired (each identifier once, each built-in once) and
// saved again when the repair changed it. The titles the product gave load in
// the interface language, whichever language stored them. A stored value that
// cannot be read is left exactly as it is: the seed serves that run only, so
// one broken entry never costs the user the rest of the list.

#include "QeltCore/UserDefaults.h"
#include "QeltCore/actions/ActionDefinition.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <map>

namespace qelt
{

class ActionStore
{
public:
    static inline const QString key = QStringLiteral("qelt.actions");

    struct Archive {
        qint64 version = 1;
        QList<ActionDefinition> actions;

        json::OrderedJson toJson() const;
        static actioncoding::Decoded<Archive> fromJson(const json::OrderedJson& object);
        static actioncoding::Decoded<Archive> decode(const QByteArray& bytes);

        bool operator==(const Archive&) const = default;
    };

    struct LoadResult {
        QList<ActionDefinition> actions;
        // True only when the seed was saved in place of a missing or empty list.
        bool seeded = false;
        // True when a stored list exists but cannot be read: `actions` is then
        // the seed, used for this run only.
        bool unreadable = false;
    };

    explicit ActionStore(UserDefaults& defaults);

    UserDefaults& defaults() const
    {
        return *m_defaults;
    }

    LoadResult load() const;
    void save(const QList<ActionDefinition>& actions) const;

    // The services stored on built-in actions before any repair; the first one
    // per built-in wins. Writes nothing.
    std::map<BuiltinAction, QUuid> legacyBuiltinServiceIDs() const;

    // The service a prompt action names itself, while it is still configured.
    static std::optional<QUuid> resolvedServiceID(const ActionDefinition& action, const QSet<QUuid>& ids);

    // Drops repeated identifiers and repeated built-ins, clears the services of
    // built-ins and appends the missing built-ins (translate, then rewrite).
    static QList<ActionDefinition> repaired(const QList<ActionDefinition>& actions);

private:
    UserDefaults* m_defaults;
};

} // namespace qelt
