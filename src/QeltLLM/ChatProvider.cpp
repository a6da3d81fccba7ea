#include "QeltLLM/ChatProvider.h"

#include "QeltLLM/ChatRequest.h"
#include "QeltLLM/Endpoint.h"

#include <utility>

namespace qelt
{

ChatProvider::ChatProvider(ProviderConfig config, QString apiKey)
    : m_config(std::move(config))
    , m_apiKey(std::move(apiKey))
{
}

std::unique_ptr<CompletionStream> ChatProvider::complete(const CompletionRequest& request) const
{
    if (m_apiKey.isEmpty()) {
        return CompletionStream::failed(LLMError::notConfigured());
    }
    auto url = Endpoint::url(m_config.baseURL, endpointPath());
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
    addTexts(body, request);

    LLMRequest httpRequest;
    httpRequest.url = *url;
    httpRequest.method = "POST";
    httpRequest.headers = { { "Content-Type", "application/json" } };
    httpRequest.headers += keyHeaders();
    httpRequest.headers.append(std::pair<QByteArray, QByteArray>("Accept", "text/event-stream"));
    httpRequest.body = json::dump(body);
    httpRequest.timeout = ChatRequest::timeout;
    return stream(httpRequest);
}

} // namespace qelt
