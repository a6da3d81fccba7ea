#pragma once

// A service that speaks the Anthropic messages dialect: POST {base}/messages
// with an x-api-key header, streamed as server-sent events.

#include "QeltLLM/ChatProvider.h"

namespace qelt
{

class AnthropicProvider final : public ChatProvider
{
public:
    AnthropicProvider(ProviderConfig config, QString apiKey);

private:
    QStringList endpointPath() const override;
    HeaderList keyHeaders() const override;
    void addTexts(json::OrderedJson& body, const CompletionRequest& request) const override;
    std::unique_ptr<CompletionStream> stream(const LLMRequest& request) const override;
};

} // namespace qelt
