#pragma once

// The services document: every configured service in the user's order and
// which of them serves each channel. Stored as JSON under "qelt.services" with
// the overrides as a flat array alternating channel name and identifier.

#include "QeltLLM/ServiceChannel.h"
#include "QeltLLM/ServiceInstance.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <map>
#include <optional>

namespace qelt
{

struct ServiceRouting {
    std::optional<QUuid> defaultID;
    // May name instances that no longer exist; lookups skip them.
    std::map<ServiceChannel, QUuid> overrides;

    friend bool operator==(const ServiceRouting&, const ServiceRouting&) = default;
};

struct ServiceSettings {
    QList<ServiceInstance> instances;
    ServiceRouting routing;

    // The first instance with the identifier; none for none.
    std::optional<ServiceInstance> instance(const std::optional<QUuid>& id) const;
    // The channel's override, else the default, else the first instance (kinds
    // are not checked here).
    std::optional<ServiceInstance> instance(ServiceChannel channel) const;
    std::optional<ServiceInstance> defaultInstance() const;
    // Removes the instance and repairs the overrides and the default, which
    // passes to the first remaining instance that can be the default.
    void remove(const QUuid& id);
    // The base, or the base with " 2", " 3", … when an instance bears it.
    QString uniqueName(const QString& base) const;

    // Compact JSON of the document.
    QByteArray toJson() const;
    // The document, or why it cannot be read (the whole document or nothing).
    [[nodiscard]] static std::expected<ServiceSettings, QString> fromJson(const QByteArray& json);

    friend bool operator==(const ServiceSettings&, const ServiceSettings&) = default;
};

} // namespace qelt
