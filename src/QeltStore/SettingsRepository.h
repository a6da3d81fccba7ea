#pragma once

// Text values by key in the table "settings", JSON values on top of them, and
// the per-application overrides stored under "app_profiles".

#include "QeltStore/QeltDatabase.h"

#include "QeltCore/time/Clock.h"

#include "QeltCore/Json.h"
#include "QeltCore/rules/AppProfile.h"

#include <optional>
#include <vector>

namespace qelt
{

struct SettingsRepository {
    QeltDatabasePtr database;
    // Stamps the rows it writes.
    const Clock* clock;

    static const QString appProfilesKey; // "app_profiles"

    explicit SettingsRepository(QeltDatabasePtr database, const Clock& wallClock = systemClock());

    [[nodiscard]] StoreResult<std::optional<QString>> string(const QString& key) const;
    // Inserts or replaces the value (and its update time).
    [[nodiscard]] StoreResult<void> set(const QString& key, const QString& value) const;

    // The stored text parsed as JSON; nothing when the row is missing; a
    // decoding error when the text is not JSON.
    [[nodiscard]] StoreResult<std::optional<json::OrderedJson>> decode(const QString& key) const;
    // Stores the value as compact JSON text.
    [[nodiscard]] StoreResult<void> encode(const json::OrderedJson& value, const QString& key) const;

    // The built-in table with the stored overrides laid over it, one profile
    // per bundle identifier, sorted by bundle identifier. A stored value that
    // does not decode is an error (the caller runs with the built-in table).
    [[nodiscard]] StoreResult<std::vector<AppProfile>> appProfiles() const;
    // Stores the profile as the override of its bundle identifier, at the end
    // of the stored list. A stored value that does not decode is replaced (and
    // logged), so one broken value cannot block every later override.
    [[nodiscard]] StoreResult<void> saveAppProfileOverride(const AppProfile& profile) const;

private:
    [[nodiscard]] StoreResult<std::vector<AppProfile>> storedOverrides() const;
};

} // namespace qelt
