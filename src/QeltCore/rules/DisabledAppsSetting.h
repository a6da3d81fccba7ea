#pragma once

// Applications in which the capsule must never appear. The list lives in the
// user defaults under "qelt.disabledApps" as the JSON text of an array of
// {"bundleId", "name"} objects. A damaged stored value never switches an
// application off and is never rewritten behind the user's back: entries that
// can be read are used, the rest are skipped for this run with one log line,
// and the stored value stays as it is until the user saves the list again.

#include "QeltCore/UserDefaults.h"

#include <QString>

#include <vector>

namespace qelt
{

struct DisabledApp {
    QString bundleId;
    QString name;

    const QString& id() const
    {
        return bundleId;
    }
    bool operator==(const DisabledApp&) const = default;
};

namespace DisabledAppsSetting
{

inline const QString key = QStringLiteral("qelt.disabledApps");

// The stored list in stored order; the readable entries when some are damaged.
std::vector<DisabledApp> load(const UserDefaults& defaults);

// Stores the list with one entry per bundle identifier: the first entry fixes
// the position, the last one's name wins. An empty list is stored as "[]".
void save(const std::vector<DisabledApp>& apps, UserDefaults& defaults);

// Exact, case-sensitive match of the bundle identifier.
bool contains(const QString& bundleId, const UserDefaults& defaults);

} // namespace DisabledAppsSetting

} // namespace qelt
