#include "QeltLLM/ChatRequest.h"

#include "QeltCore/Strings.h"

#include <cmath>

namespace qelt
{

bool ChatRequest::isSerialisable(const CompletionRequest& request)
{
    return std::isfinite(request.temperature);
}

bool ChatRequest::isSendableKey(const QString& apiKey)
{
    for (QChar c : apiKey) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return false;
        }
    }
    return true;
}

LLMError ChatRequest::bodyFailure()
{
    return LLMError::decoding(TrLLM::tr("请求体构造失败"));
}

} // namespace qelt
