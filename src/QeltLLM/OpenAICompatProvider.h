#pragma once

// A service that speaks the OpenAI-compatible chat-completions dialect:
// POST {base}/chat/completions with a Bearer key, streamed as server-sent events.

#include "QeltLLM/ChatProvider.h"

namespace qelt
{

class OpenAICompatProvider final : public ChatProvider
{
public:
    OpenAICompatProvider(ProviderConfig config, QString apiKey);

private:
    QStringList endpointPath() const override;
    HeaderList keyHeaders() const override;
    void addTexts(json::OrderedJson& body, const CompletionRequest& request) const override;
    std::unique_ptr<CompletionStream> stream(const LLMRequest& request) const override;
};

} // namespace qelt
