#pragma once

// Picks the provider of a service by its kind.

#include "QeltLLM/LLMProvider.h"

#include <memory>

namespace qelt::ProviderFactory
{

// openAICompatible and anthropic use the key; appleTranslation ignores it.
std::unique_ptr<LLMProvider> make(const ProviderConfig& config, const QString& apiKey);

} // namespace qelt::ProviderFactory
