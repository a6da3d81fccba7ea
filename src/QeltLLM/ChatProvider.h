#pragma once

// What the two HTTP chat services share: the configuration and key they are
// made with, and the one way a completion is sent. The refusals come first and
// in this order (no key, a base without host, a body or key that cannot be
// written), so that nothing is sent before all of them have passed; a dialect
// only says where it posts, how its key travels, where the texts go in the
// body and how its events read.

#include "QeltCore/Json.h"
#include "QeltLLM/LLMProvider.h"
#include "QeltLLM/LLMSession.h"

#include <QStringList>

namespace qelt
{

class ChatProvider : public LLMProvider
{
public:
    const ProviderConfig& config() const final
    {
        return m_config;
    }
    const QString& apiKey() const
    {
        return m_apiKey;
    }
    std::unique_ptr<CompletionStream> complete(const CompletionRequest& request) const final;

protected:
    ChatProvider(ProviderConfig config, QString apiKey);

    // The path components appended to the base address.
    virtual QStringList endpointPath() const = 0;
    // The headers that carry the key (sent after the content type).
    virtual HeaderList keyHeaders() const = 0;
    // Adds the system and user texts to a body that already holds the model,
    // the streaming flag and the sampling settings.
    virtual void addTexts(json::OrderedJson& body, const CompletionRequest& request) const = 0;
    // Starts the prepared request and reads its events the dialect's way.
    virtual std::unique_ptr<CompletionStream> stream(const LLMRequest& request) const = 0;

private:
    ProviderConfig m_config;
    QString m_apiKey;
};

} // namespace qelt
