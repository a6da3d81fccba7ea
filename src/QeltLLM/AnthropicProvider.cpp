#include "QeltLLM/AnthropicProvider.h"

#include "QeltLLM/SSEParser.h"
#include "QeltLLM/SSEStreamer.h"

#include <utility>

namespace qelt
{

AnthropicProvider::AnthropicProvider(ProviderConfig config, QString apiKey)
    : ChatProvider(std::move(config), std::move(apiKey))
{
}

QStringList AnthropicProvider::endpointPath() const
{
    return { QStringLiteral("messages") };
}

HeaderList AnthropicProvider::keyHeaders() const
{
    return {
        { "x-api-key", apiKey().toUtf8() },
        { "anthropic-version", "2023-06-01" },
    };
}

void AnthropicProvider::addTexts(json::OrderedJson& body, const CompletionRequest& request) const
{
    body["system"] = json::str(request.system);
    body["messages"] = json::OrderedJson::array({
        { { "role", "user" }, { "content", json::str(request.user) } },
    });
}

std::unique_ptr<CompletionStream> AnthropicProvider::stream(const LLMRequest& request) const
{
    return SSEStreamer::stream(request, &SSEParser::anthropicEvent);
}

} // namespace qelt
