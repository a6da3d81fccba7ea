#pragma once

// The on-device translation service: hands the request's user text to the
// system translator (SystemTranslationBridge); nothing goes over the network.

#include "QeltLLM/LLMProvider.h"

namespace qelt
{

class AppleTranslationProvider final : public LLMProvider
{
public:
    explicit AppleTranslationProvider(ProviderConfig config);

    const ProviderConfig& config() const override
    {
        return m_config;
    }
    std::unique_ptr<CompletionStream> complete(const CompletionRequest& request) const override;

private:
    ProviderConfig m_config;
};

} // namespace qelt
