#pragma once

// The request dialect a model service speaks.

#include <QString>

#include <array>
#include <optional>

namespace qelt
{

enum class ProviderKind {
    openAICompatible,
    anthropic,
    appleTranslation,
};

inline constexpr std::array<ProviderKind, 3> allProviderKinds { ProviderKind::openAICompatible, ProviderKind::anthropic,
    ProviderKind::appleTranslation };

// "openAICompatible", "anthropic", "appleTranslation"; also the kind's id.
QString rawValue(ProviderKind kind);
// Exact, case-sensitive; any other text gives none.
std::optional<ProviderKind> providerKindFromRawValue(const QString& text);
// Localised name and one-line detail ("{base}" stays as it is).
QString displayName(ProviderKind kind);
QString detail(ProviderKind kind);

} // namespace qelt
