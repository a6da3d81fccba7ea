#include "QeltLLM/CompletionRequest.h"

#include "QeltCore/prompt/Prompt.h"

#include <utility>

namespace qelt
{

CompletionRequest::CompletionRequest(
    QString modelName, QString systemText, QString userText, qint64 tokenLimit, double sampling)
    : model(std::move(modelName))
    , system(std::move(systemText))
    , user(std::move(userText))
    , maxTokens(tokenLimit)
    , temperature(sampling)
{
}

CompletionRequest::CompletionRequest(QString modelName, const Prompt& prompt, qint64 tokenLimit, double sampling)
    : CompletionRequest(std::move(modelName), prompt.system, prompt.user, tokenLimit, sampling)
{
}

} // namespace qelt
