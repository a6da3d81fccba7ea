#include "QeltLLM/ServiceInstance.h"

#include "QeltCore/Json.h"
#include "QeltLLM/ProviderPreset.h"

#include <utility>

namespace qelt
{

ServiceInstance::ServiceInstance(QUuid instanceID, QString displayName, std::optional<QString> fromPreset,
    bool customized, ProviderKind providerKind, QUrl url, QString modelName)
    : id(instanceID)
    , name(std::move(displayName))
    , presetID(std::move(fromPreset))
    , isCustomized(customized)
    , kind(providerKind)
    , baseURL(std::move(url))
    , model(std::move(modelName))
{
}

ServiceInstance::ServiceInstance(const ProviderPreset& preset, QUuid instanceID, std::optional<QString> displayName)
    : ServiceInstance(instanceID, displayName.value_or(preset.config.displayName), preset.config.id, false,
        preset.config.kind, preset.config.baseURL, preset.config.model)
{
}

ProviderConfig ServiceInstance::config() const
{
    return ProviderConfig { secretAccount(), name, kind, baseURL, model };
}

QString ServiceInstance::secretAccount() const
{
    return json::uuidString(id);
}

bool ServiceInstance::allowsCustomEndpoint() const
{
    if (!presetID) {
        return true;
    }
    const std::optional<ProviderPreset> preset = ProviderPreset::preset(*presetID);
    return !preset || preset->config.id == ProviderConfig::customID;
}

} // namespace qelt
