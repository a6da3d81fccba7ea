#include "QeltLLM/CompletionRequest.h"

#include "QeltCore/prompt/Prompt.h"

#include <utility>

namespace qelt
{

CompletionRequest::CompletionRequest(QString model, QString system, QString user, qint64 maxTokens, double temperature)
    : model(std::move(model))
    , system(std::move(system))
    , user(std::move(user))
    , maxTokens(maxTokens)
    , temperature(temperature)
{
}

CompletionRequest::CompletionRequest(QString model, const Prompt& prompt, qint64 maxTokens, double temperature)
    : CompletionRequest(std::move(model), prompt.system, prompt.user, maxTokens, temperature)
{
}

} // namespace qelt
