#include "QeltLLM/ServiceStore.h"

#include "QeltCore/Json.h"
#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/ProviderPreset.h"

namespace qelt
{

const QString ServiceStore::settingsKey = QStringLiteral("qelt.services");
const QString ServiceStore::legacyConfigKey = QStringLiteral("qelt.provider.config");

QString ServiceStore::Error::description() const
{
    if (kind == Kind::secrets) {
        return secrets.description();
    }
    return TrLLM::tr("服务配置无法编码，没有保存");
}

ServiceStore::ServiceStore(UserDefaults& defaults, SecretStoring& secrets)
    : m_defaults(&defaults)
    , m_secrets(&secrets)
{
}

bool ServiceStore::hasStoredSettings() const
{
    return m_defaults->contains(settingsKey);
}

ServiceSettings ServiceStore::load() const
{
    const std::optional<QByteArray> data = m_defaults->data(settingsKey);
    if (!data) {
        return {};
    }
    auto decoded = ServiceSettings::fromJson(*data);
    if (!decoded) {
        // Left where it is: the next save replaces it.
        return {};
    }
    ServiceSettings settings = std::move(*decoded);
    bool changed = false;
    for (ServiceInstance& instance : settings.instances) {
        if (instance.isCustomized || !instance.presetID) {
            continue;
        }
        const std::optional<ProviderPreset> preset = ProviderPreset::preset(*instance.presetID);
        if (!preset) {
            continue;
        }
        if (instance.baseURL != preset->config.baseURL || instance.model != preset->config.model) {
            instance.baseURL = preset->config.baseURL;
            instance.model = preset->config.model;
            changed = true;
        }
    }
    if (changed) {
        (void)save(settings);
    }
    return settings;
}

std::expected<void, ServiceStore::Error> ServiceStore::save(const ServiceSettings& settings) const
{
    m_defaults->setData(settingsKey, settings.toJson());
    return {};
}

std::optional<QString> ServiceStore::apiKey(const ServiceInstance& instance) const
{
    return apiKey(instance.id);
}

std::optional<QString> ServiceStore::apiKey(const QUuid& id) const
{
    return m_secrets->value(json::uuidString(id));
}

std::expected<void, ServiceStore::Error> ServiceStore::setAPIKey(
    const std::optional<QString>& key, const QUuid& id) const
{
    const QString account = json::uuidString(id);
    const QString trimmed = key ? unicode::trimmed(*key) : QString();
    auto result = trimmed.isEmpty() ? m_secrets->remove(account) : m_secrets->set(trimmed, account);
    if (!result) {
        return std::unexpected(Error { Error::Kind::secrets, result.error() });
    }
    return {};
}

std::expected<void, ServiceStore::Error> ServiceStore::remove(const QUuid& id, ServiceSettings& settings) const
{
    settings.remove(id);
    if (auto removed = m_secrets->remove(json::uuidString(id)); !removed) {
        return std::unexpected(Error { Error::Kind::secrets, removed.error() });
    }
    return save(settings);
}

std::optional<ServiceStore::MigrationReport> ServiceStore::migrateLegacyIfNeeded() const
{
    if (m_defaults->contains(settingsKey)) {
        return std::nullopt;
    }
    std::optional<ProviderConfig> legacy;
    if (const auto data = m_defaults->data(legacyConfigKey)) {
        if (auto decoded = ProviderConfig::fromJson(*data)) {
            legacy = std::move(*decoded);
        }
    }

    ServiceSettings settings;
    MigrationReport report;
    QStringList oldAccounts;

    QList<ProviderConfig> candidates;
    if (legacy) {
        candidates.append(*legacy);
    }
    for (const ProviderConfig& config : ProviderConfig::presets()) {
        if (!legacy || config.id != legacy->id) {
            candidates.append(config);
        }
    }

    for (const ProviderConfig& candidate : candidates) {
        const bool isLegacy = legacy && candidate.id == legacy->id;
        const std::optional<QString> oldKey = m_secrets->value(candidate.id);
        if (!oldKey && !isLegacy) {
            continue;
        }
        const std::optional<ProviderPreset> preset = ProviderPreset::preset(candidate.id);
        const bool customized = candidate.id == ProviderConfig::customID || !preset
            || preset->config.baseURL != candidate.baseURL || preset->config.model != candidate.model;
        ServiceInstance instance(json::newUuid(), settings.uniqueName(candidate.displayName),
            preset ? std::optional(candidate.id) : std::nullopt, customized, candidate.kind, candidate.baseURL,
            candidate.model);

        if (oldKey && !oldKey->isEmpty()) {
            const QString account = instance.secretAccount();
            const bool written = m_secrets->set(*oldKey, account).has_value();
            const std::optional<QString> readBack = written ? m_secrets->value(account) : std::nullopt;
            if (readBack && *readBack == *oldKey) {
                oldAccounts.append(candidate.id);
                ++report.carriedKeys;
            } else if (isLegacy) {
                // The user's own service is kept even when its key cannot be
                // moved: the key stays under its old account, and a copy that
                // did not read back right is not left to pass for it.
                if (written) {
                    (void)m_secrets->remove(account);
                }
                log::write(QStringLiteral("旧配置的 API key 没能搬到新服务，需要重新填写：") + instance.name);
            } else {
                continue;
            }
        }

        settings.instances.append(instance);
        report.migrated.append(instance.name);
        if (isLegacy) {
            settings.routing.defaultID = instance.id;
        }
    }

    if (!settings.routing.defaultID && !settings.instances.isEmpty()) {
        settings.routing.defaultID = settings.instances.first().id;
    }
    // Stored whether or not anything was made, so that this runs only once; old
    // accounts go only after the document that records their new home.
    if (!save(settings)) {
        return std::nullopt;
    }
    for (const QString& account : oldAccounts) {
        (void)m_secrets->remove(account);
    }
    if (report.migrated.isEmpty()) {
        return std::nullopt;
    }
    return report;
}

} // namespace qelt
