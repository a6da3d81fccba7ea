#include "QeltStore/SettingsRepository.h"

#include "QeltCore/Log.h"

#include <QDateTime>

#include <algorithm>
#include <map>

namespace qelt
{

const QString SettingsRepository::appProfilesKey = QStringLiteral("app_profiles");

SettingsRepository::SettingsRepository(QeltDatabasePtr db, const Clock& wallClock)
    : database(std::move(db))
    , clock(&wallClock)
{
}

StoreResult<std::optional<QString>> SettingsRepository::string(const QString& key) const
{
    return database->queue().read([&](Connection& db) -> StoreResult<std::optional<QString>> {
        auto value = db.fetchOne(QStringLiteral("SELECT value FROM settings WHERE key = ?"), { sql::value(key) });
        if (!value) {
            return std::unexpected(value.error());
        }
        if (!*value) {
            return std::optional<QString> {};
        }
        if (const auto* text = std::get_if<QString>(&**value)) {
            return std::optional<QString>(*text);
        }
        if (const auto* blob = std::get_if<QByteArray>(&**value)) {
            return std::optional<QString>(QString::fromUtf8(*blob));
        }
        return std::optional<QString> {};
    });
}

StoreResult<void> SettingsRepository::set(const QString& key, const QString& value) const
{
    const SqlArguments arguments { sql::value(key), sql::value(value), sql::value(clock->utcNow()) };
    return database->queue().write([&](Connection& db) {
        return db.execute(QStringLiteral("INSERT INTO settings (key, value, updated_at) VALUES (?, ?, ?)\n"
                                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = "
                                         "excluded.updated_at"),
            arguments);
    });
}

StoreResult<std::optional<json::OrderedJson>> SettingsRepository::decode(const QString& key) const
{
    auto text = string(key);
    if (!text) {
        return std::unexpected(text.error());
    }
    if (!*text) {
        return std::optional<json::OrderedJson> {};
    }
    std::optional<json::OrderedJson> parsed = json::parse((*text)->toUtf8());
    if (!parsed) {
        return std::unexpected(StoreError { StoreError::Kind::decoding, 0, key });
    }
    return parsed;
}

StoreResult<void> SettingsRepository::encode(const json::OrderedJson& value, const QString& key) const
{
    return set(key, QString::fromUtf8(json::dump(value)));
}

StoreResult<std::vector<AppProfile>> SettingsRepository::storedOverrides() const
{
    auto stored = decode(appProfilesKey);
    if (!stored) {
        return std::unexpected(stored.error());
    }
    if (!*stored) {
        return std::vector<AppProfile> {};
    }
    auto profiles = AppProfile::listFromJson(**stored);
    if (!profiles) {
        return std::unexpected(StoreError {
            StoreError::Kind::decoding, 0, appProfilesKey + QStringLiteral(": ") + profiles.error().description() });
    }
    return std::move(*profiles);
}

StoreResult<std::vector<AppProfile>> SettingsRepository::appProfiles() const
{
    auto overrides = storedOverrides();
    if (!overrides) {
        return std::unexpected(overrides.error());
    }
    std::map<QString, AppProfile> merged;
    for (const AppProfile& profile : AppProfile::builtIn()) {
        merged.insert_or_assign(profile.bundleId, profile);
    }
    for (const AppProfile& profile : *overrides) {
        merged.insert_or_assign(profile.bundleId, profile);
    }
    // std::map orders its keys by QString's operator<: UTF-16 code units,
    // which is plain text order.
    std::vector<AppProfile> list;
    list.reserve(merged.size());
    for (auto& [bundleId, profile] : merged) {
        list.push_back(std::move(profile));
    }
    return list;
}

StoreResult<void> SettingsRepository::saveAppProfileOverride(const AppProfile& profile) const
{
    auto overrides = storedOverrides();
    if (!overrides) {
        if (overrides.error().kind != StoreError::Kind::decoding) {
            return std::unexpected(overrides.error());
        }
        log::write(QStringLiteral("应用配置覆盖无法解读，已用本次保存的内容替换：") + overrides.error().description());
        overrides = std::vector<AppProfile> {};
    }
    std::vector<AppProfile> list = std::move(*overrides);
    std::erase_if(list, [&](const AppProfile& stored) { return stored.bundleId == profile.bundleId; });
    list.push_back(profile);
    return encode(AppProfile::listToJson(list), appProfilesKey);
}

} // namespace qelt
