#pragma once

// Keeps the services document under "qelt.services" in the user defaults and
// each service's API key in the secret store under its identifier; carries out,
// once, the move from the former single-provider configuration
// ("qelt.provider.config") to service instances.

#include "QeltLLM/SecretStoring.h"
#include "QeltLLM/ServiceSettings.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <optional>

namespace qelt
{

class UserDefaults;

class ServiceStore
{
public:
    // Why a save or a key change failed.
    struct Error {
        enum class Kind { encoding, secrets };
        Kind kind = Kind::encoding;
        KeychainError secrets; // when kind is secrets

        QString description() const;
        friend bool operator==(const Error&, const Error&) = default;
    };

    struct MigrationReport {
        QStringList migrated; // names of the instances made, in order
        int carriedKeys = 0; // keys copied to their new account and verified

        friend bool operator==(const MigrationReport&, const MigrationReport&) = default;
    };

    // "qelt.services"
    static const QString settingsKey;
    // "qelt.provider.config"
    static const QString legacyConfigKey;

    // Both must outlive the store; copies share them.
    ServiceStore(UserDefaults& defaults, SecretStoring& secrets);

    UserDefaults& defaults() const
    {
        return *m_defaults;
    }
    SecretStoring& secrets() const
    {
        return *m_secrets;
    }

    // Whether "qelt.services" holds data, readable or not.
    bool hasStoredSettings() const;
    // Never fails: missing or unreadable data gives empty settings (and stays
    // untouched). Instances that follow their preset are brought back in line
    // with it, and the document is written back when that changed anything.
    ServiceSettings load() const;
    [[nodiscard]] std::expected<void, Error> save(const ServiceSettings& settings) const;

    std::optional<QString> apiKey(const ServiceInstance& instance) const;
    std::optional<QString> apiKey(const QUuid& id) const;
    // Trimmed; a key that trims to nothing (or none) removes the stored key.
    [[nodiscard]] std::expected<void, Error> setAPIKey(const std::optional<QString>& key, const QUuid& id) const;
    // Removes the instance from the caller's settings (repairing the routing),
    // removes its key, then saves. A failing key removal returns before saving,
    // with the caller's settings already changed.
    [[nodiscard]] std::expected<void, Error> remove(const QUuid& id, ServiceSettings& settings) const;

    // Runs once, when "qelt.services" is missing; a report when at least one
    // instance was made.
    std::optional<MigrationReport> migrateLegacyIfNeeded() const;

private:
    UserDefaults* m_defaults;
    SecretStoring* m_secrets;
};

} // namespace qelt
