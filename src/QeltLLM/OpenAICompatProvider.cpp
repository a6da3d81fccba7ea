#include "QeltLLM/OpenAICompatProvider.h"

#include "QeltLLM/SSEParser.h"
#include "QeltLLM/SSEStreamer.h"

#include <utility>

namespace qelt
{

OpenAICompatProvider::OpenAICompatProvider(ProviderConfig config, QString apiKey)
    : ChatProvider(std::move(config), std::move(apiKey))
{
}

QStringList OpenAICompatProvider::endpointPath() const
{
    return { QStringLiteral("chat"), QStringLiteral("completions") };
}

HeaderList OpenAICompatProvider::keyHeaders() const
{
    return { { "Authorization", "Bearer " + apiKey().toUtf8() } };
}

void OpenAICompatProvider::addTexts(json::OrderedJson& body, const CompletionRequest& request) const
{
    body["messages"] = json::OrderedJson::array({
        { { "role", "system" }, { "content", json::str(request.system) } },
        { { "role", "user" }, { "content", json::str(request.user) } },
    });
}

std::unique_ptr<CompletionStream> OpenAICompatProvider::stream(const LLMRequest& request) const
{
    return SSEStreamer::stream(request, &SSEParser::openAIEvent);
}

} // namespace qelt
