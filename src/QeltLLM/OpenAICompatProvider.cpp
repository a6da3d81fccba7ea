#include "QeltLLM/OpenAICompatProvider.h"

#include "QeltCore/Json.h"
#include "QeltLLM/ChatRequest.h"
#include "QeltLLM/Endpoint.h"
#include "QeltLLM/SSEParser.h"
#include "QeltLLM/SSEStreamer.h"

#include <utility>

namespace qelt
{

OpenAICompatProvider::OpenAICompatProvider(ProviderConfig config, QString apiKey)
    : m_config(std::move(config))
    , m_apiKey(std::move(apiKey))
{
}

std::unique_ptr<CompletionStream> OpenAICompatProvider::complete(const CompletionRequest& request) const
{
    if (m_apiKey.isEmpty()) {
        return CompletionStream::failed(LLMError::notConfigured());
    }
    auto url = Endpoint::url(m_config.baseURL, { QStringLiteral("chat"), QStringLiteral("completions") });
    if (!url) {
        return CompletionStream::failed(url.error());
    }
    if (!ChatRequest::isSerialisable(request) || !ChatRequest::isSendableKey(m_apiKey)) {
        return CompletionStream::failed(ChatRequest::bodyFailure());
    }

    json::OrderedJson body = json::OrderedJson::object();
    body["model"] = json::str(request.model);
    body["stream"] = true;
    body["max_tokens"] = request.maxTokens;
    body["temperature"] = request.temperature;
    body["messages"] = json::OrderedJson::array({
        { { "role", "system" }, { "content", json::str(request.system) } },
        { { "role", "user" }, { "content", json::str(request.user) } },
    });

    LLMRequest httpRequest;
    httpRequest.url = *url;
    httpRequest.method = "POST";
    httpRequest.headers = {
        { "Content-Type", "application/json" },
        { "Authorization", "Bearer " + m_apiKey.toUtf8() },
        { "Accept", "text/event-stream" },
    };
    httpRequest.body = json::dump(body);
    httpRequest.timeout = ChatRequest::timeout;
    return SSEStreamer::stream(httpRequest, &SSEParser::openAIDelta);
}

} // namespace qelt
