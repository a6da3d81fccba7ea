#pragma once

// The interface of one configured model service, and the two operations that
// every service has on top of it.

#include "QeltLLM/CompletionRequest.h"
#include "QeltLLM/CompletionStream.h"
#include "QeltLLM/LLMError.h"
#include "QeltLLM/ProviderConfig.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <expected>
#include <memory>

namespace qelt
{

class LLMProvider
{
public:
    virtual ~LLMProvider() = default;

    virtual const ProviderConfig& config() const = 0;
    // Returns at once; the request (if any) starts at once. The stream's pieces
    // are successive increments of the answer; a failure ends it with an LLMError.
    virtual std::unique_ptr<CompletionStream> complete(const CompletionRequest& request) const = 0;

    // Sends a one-token probe and waits only for its first piece: a first piece
    // or the end marker is success. The provider may be dropped once this has
    // been called.
    QCoro::Task<std::expected<void, LLMError>> testConnection() const;

    // The whole answer, cleaned as a rewrite; a stream failure passes through.
    QCoro::Task<std::expected<QString, LLMError>> completeAndClean(const CompletionRequest& request) const;
};

} // namespace qelt
