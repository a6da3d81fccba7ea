#pragma once

// Built-in starting points for a new service: endpoint, suggested models and a
// short note. The table is fixed for the life of the process.

#include "QeltLLM/ProviderConfig.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qelt
{

struct ProviderPreset {
    ProviderConfig config;
    QStringList models;
    std::optional<QString> note;

    // "apple-translation"
    static const QString appleTranslationID;

    const QString& id() const
    {
        return config.id;
    }
    // True exactly for the "custom" preset.
    bool allowsCustomBaseURL() const;

    // The presets in their fixed order: the on-device translation preset first
    // where the system has an on-device translator, then the seven remote ones.
    static const QList<ProviderPreset>& all();
    // The first preset of all() with exactly this identifier.
    static std::optional<ProviderPreset> preset(const QString& id);

    // The table as it would be built with or without on-device translation.
    static QList<ProviderPreset> makeAll(bool withOnDeviceTranslation);
    // Whether this system offers on-device translation (decides all()).
    static bool systemHasOnDeviceTranslation();

    friend bool operator==(const ProviderPreset&, const ProviderPreset&) = default;
};

} // namespace qelt
