#pragma once

// Everything one request needs to know about its endpoint.

#include "QeltLLM/ProviderKind.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <expected>

namespace qelt
{

struct ProviderConfig {
    QString id; // a preset identifier, or a service instance's UUID text
    QString displayName;
    ProviderKind kind = ProviderKind::openAICompatible;
    QUrl baseURL;
    QString model;

    // The identifier of the free-endpoint preset: "custom".
    static const QString customID;
    // The configurations of ProviderPreset::all(), in the same order.
    static QList<ProviderConfig> presets();

    // True unless the kind is appleTranslation.
    bool requiresAPIKey() const;

    // Reads the JSON form {"id","displayName","kind","baseURL","model"}, all
    // required; the error text says what was wrong.
    [[nodiscard]] static std::expected<ProviderConfig, QString> fromJson(const QByteArray& json);

    friend bool operator==(const ProviderConfig&, const ProviderConfig&) = default;
};

} // namespace qelt
