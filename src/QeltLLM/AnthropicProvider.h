#pragma once

// A service that speaks the Anthropic messages dialect: POST {base}/messages
// with an x-api-key header, streamed as server-sent events.

#include "QeltLLM/LLMProvider.h"

namespace qelt
{

class AnthropicProvider final : public LLMProvider
{
public:
    AnthropicProvider(ProviderConfig config, QString apiKey);

    const ProviderConfig& config() const override
    {
        return m_config;
    }
    const QString& apiKey() const
    {
        return m_apiKey;
    }
    std::unique_ptr<CompletionStream> complete(const CompletionRequest& request) const override;

private:
    ProviderConfig m_config;
    QString m_apiKey;
};

} // namespace qelt
