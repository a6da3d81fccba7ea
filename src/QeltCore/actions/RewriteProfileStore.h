#pragma once

// Keeps the user's choices about the built-in rewrite profiles (order, which
// are off, which are pinned to the capsule, which symbol each shows) under
// "qelt.rewriteProfiles". The profiles themselves always come from the
// catalog, so a newer catalog takes effect at once.

#include "QeltCore/UserDefaults.h"
#include "QeltCore/actions/RewriteProfile.h"

#include <QList>
#include <QString>

#include <map>

namespace qelt
{

class RewriteProfileStore
{
public:
    static inline const QString key = QStringLiteral("qelt.rewriteProfiles");

    struct Archive {
        qint64 version = 1;
        QStringList order;
        QStringList disabled;
        QStringList pinned;
        // Identifier to chosen symbol name, only where it differs from the catalog.
        std::map<QString, QString> icons;

        json::OrderedJson toJson() const;
        // A missing or null key reads as its default; a key of the wrong type
        // makes the whole archive unreadable.
        static actioncoding::Decoded<Archive> fromJson(const json::OrderedJson& object);

        bool operator==(const Archive&) const = default;
    };

    explicit RewriteProfileStore(UserDefaults& defaults);

    UserDefaults& defaults() const
    {
        return *m_defaults;
    }

    // Always the seven built-ins, in stored order then catalog order. Writes nothing.
    QList<RewriteProfile> load() const;
    void save(const QList<RewriteProfile>& profiles) const;

private:
    Archive storedArchive() const;

    UserDefaults* m_defaults;
};

} // namespace qelt
