#pragma once

// A service that speaks the OpenAI-compatible chat-completions dialect:
// POST {base}/chat/completions with a Bearer key, streamed as server-sent events.

#include "QeltLLM/LLMProvider.h"

namespace qelt
{

class OpenAICompatProvider final : public LLMProvider
{
public:
    OpenAICompatProvider(ProviderConfig config, QString apiKey);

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
