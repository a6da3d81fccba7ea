#include "QeltLLM/ServiceInstance.h"

#include "QeltCore/Json.h"
#include "QeltLLM/ProviderPreset.h"

#include <utility>

namespace qelt
{

ServiceInstance::ServiceInstance(QUuid id, QString name, std::optional<QString> presetID, bool isCustomized,
    ProviderKind kind, QUrl baseURL, QString model)
    : id(id)
    , name(std::move(name))
    , presetID(std::move(presetID))
    , isCustomized(isCustomized)
    , kind(kind)
    , baseURL(std::move(baseURL))
    , model(std::move(model))
{
}

ServiceInstance::ServiceInstance(const ProviderPreset& preset, QUuid id, std::optional<QString> name)
    : ServiceInstance(id, name.value_or(preset.config.displayName), preset.config.id, false, preset.config.kind,
        preset.config.baseURL, preset.config.model)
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
