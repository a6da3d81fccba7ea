#pragma once

// The three uses for which a model service is routed.

#include "QeltLLM/ProviderKind.h"

#include <QString>

#include <array>
#include <optional>

namespace qelt
{

enum class ServiceChannel {
    rewrite,
    translate,
    screenshot,
};

inline constexpr std::array<ServiceChannel, 3> allServiceChannels { ServiceChannel::rewrite, ServiceChannel::translate,
    ServiceChannel::screenshot };

// "rewrite", "translate", "screenshot"
QString rawValue(ServiceChannel channel);
std::optional<ServiceChannel> serviceChannelFromRawValue(const QString& text);
QString displayName(ServiceChannel channel);
QString note(ServiceChannel channel);
// False only for rewrite with on-device translation.
bool accepts(ServiceChannel channel, ProviderKind kind);
// True when every channel accepts the kind.
bool canBeDefault(ProviderKind kind);

} // namespace qelt
