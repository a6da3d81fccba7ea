#include "QeltLLM/ProviderConfig.h"

#include "QeltCore/Json.h"
#include "QeltLLM/ProviderPreset.h"

namespace qelt
{

const QString ProviderConfig::customID = QStringLiteral("custom");

QList<ProviderConfig> ProviderConfig::presets()
{
    QList<ProviderConfig> configs;
    for (const ProviderPreset& preset : ProviderPreset::all()) {
        configs.append(preset.config);
    }
    return configs;
}

bool ProviderConfig::requiresAPIKey() const
{
    return kind != ProviderKind::appleTranslation;
}

std::expected<ProviderConfig, QString> ProviderConfig::fromJson(const QByteArray& bytes)
{
    const auto document = json::parse(bytes);
    if (!document || !document->is_object()) {
        return std::unexpected(QStringLiteral("not a JSON object"));
    }
    ProviderConfig config;
    for (const char* key : { "id", "displayName", "kind", "baseURL", "model" }) {
        auto it = document->find(key);
        if (it == document->end() || !it->is_string()) {
            return std::unexpected(QStringLiteral("missing or non-text \"%1\"").arg(QLatin1String(key)));
        }
    }
    config.id = json::qstr((*document)["id"].get<std::string>());
    config.displayName = json::qstr((*document)["displayName"].get<std::string>());
    const QString kindText = json::qstr((*document)["kind"].get<std::string>());
    const auto kind = providerKindFromRawValue(kindText);
    if (!kind) {
        return std::unexpected(QStringLiteral("unknown kind \"%1\"").arg(kindText));
    }
    config.kind = *kind;
    const QString urlText = json::qstr((*document)["baseURL"].get<std::string>());
    const QUrl url(urlText, QUrl::StrictMode);
    if (urlText.isEmpty() || !url.isValid()) {
        return std::unexpected(QStringLiteral("\"baseURL\" is not an address"));
    }
    config.baseURL = url;
    config.model = json::qstr((*document)["model"].get<std::string>());
    return config;
}

} // namespace qelt
