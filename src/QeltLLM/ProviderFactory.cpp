#include "QeltLLM/ProviderFactory.h"

#include "QeltLLM/AnthropicProvider.h"
#include "QeltLLM/AppleTranslationProvider.h"
#include "QeltLLM/OpenAICompatProvider.h"

namespace qelt
{

std::unique_ptr<LLMProvider> ProviderFactory::make(const ProviderConfig& config, const QString& apiKey)
{
    switch (config.kind) {
    case ProviderKind::openAICompatible:
        return std::make_unique<OpenAICompatProvider>(config, apiKey);
    case ProviderKind::anthropic:
        return std::make_unique<AnthropicProvider>(config, apiKey);
    case ProviderKind::appleTranslation:
        return std::make_unique<AppleTranslationProvider>(config);
    }
    return std::make_unique<OpenAICompatProvider>(config, apiKey);
}

} // namespace qelt
