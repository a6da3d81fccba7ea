#pragma once

// One configured model service: a named endpoint of one kind with its base
// address and model. Its API key lives in the secret store under its
// identifier's text.

#include "QeltLLM/ProviderConfig.h"
#include "QeltLLM/ProviderKind.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace qelt
{

struct ProviderPreset;

struct ServiceInstance {
    QUuid id;
    QString name;
    std::optional<QString> presetID;
    bool isCustomized = false;
    ProviderKind kind = ProviderKind::openAICompatible;
    QUrl baseURL;
    QString model;

    ServiceInstance() = default;
    ServiceInstance(QUuid id, QString name, std::optional<QString> presetID, bool isCustomized, ProviderKind kind,
        QUrl baseURL, QString model);
    // A new instance that follows the preset; name absent means the preset's name.
    ServiceInstance(const ProviderPreset& preset, QUuid id, std::optional<QString> name = std::nullopt);

    // id = the identifier's text, displayName = name, kind, baseURL, model.
    ProviderConfig config() const;
    // The identifier's upper-case text: the account of the instance's key.
    QString secretAccount() const;
    // Whether the base address is the user's to edit: no preset, an unknown
    // preset, or the "custom" preset.
    bool allowsCustomEndpoint() const;

    friend bool operator==(const ServiceInstance&, const ServiceInstance&) = default;
};

} // namespace qelt
