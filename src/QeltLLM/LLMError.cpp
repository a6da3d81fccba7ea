#include "QeltLLM/LLMError.h"

#include "QeltCore/Strings.h"

#include <utility>

namespace qelt
{

namespace
{

bool hasText(const std::optional<QString>& message)
{
    return message.has_value() && !message->isEmpty();
}

} // namespace

LLMError LLMError::unauthorized(int status, std::optional<QString> message)
{
    LLMError error(Kind::unauthorized);
    error.m_status = status;
    error.m_message = std::move(message);
    return error;
}

LLMError LLMError::rateLimited(std::optional<double> retryAfter)
{
    LLMError error(Kind::rateLimited);
    error.m_retryAfter = retryAfter;
    return error;
}

LLMError LLMError::server(int status, std::optional<QString> message)
{
    LLMError error(Kind::server);
    error.m_status = status;
    error.m_message = std::move(message);
    return error;
}

LLMError LLMError::network(QString text)
{
    LLMError error(Kind::network);
    error.m_text = std::move(text);
    return error;
}

LLMError LLMError::decoding(QString text)
{
    LLMError error(Kind::decoding);
    error.m_text = std::move(text);
    return error;
}

LLMError LLMError::cancelled()
{
    return LLMError(Kind::cancelled);
}

LLMError LLMError::notConfigured()
{
    return LLMError(Kind::notConfigured);
}

QString LLMError::userMessage() const
{
    switch (m_kind) {
    case Kind::unauthorized: {
        // The head is localised on its own, then placed into the second format.
        const QString head = m_status == 403 ? TrLLM::tr("被拒绝（403）") : TrLLM::tr("鉴权失败（401）");
        if (!hasText(m_message)) {
            return TrLLM::tr("%1，检查 API Key 与 Base URL").arg(head);
        }
        return TrLLM::tr("%1：%2").arg(head, *m_message);
    }
    case Kind::rateLimited:
        return TrLLM::tr("被限流了，稍后重试");
    case Kind::server:
        // No status: the service failed after a successful exchange, or it is
        // no HTTP service; a status it did not send is not shown.
        if (m_status == 0) {
            return hasText(m_message) ? TrLLM::tr("服务端出错：%1").arg(*m_message) : TrLLM::tr("服务端出错");
        }
        if (!hasText(m_message)) {
            return TrLLM::tr("服务端错误（%1）").arg(m_status);
        }
        return TrLLM::tr("服务端错误（%1）：%2").arg(QString::number(m_status), *m_message);
    case Kind::network:
        return TrLLM::tr("网络不通：%1").arg(m_text);
    case Kind::decoding:
        return TrLLM::tr("响应解析失败：%1").arg(m_text);
    case Kind::cancelled:
        return TrLLM::tr("已取消");
    case Kind::notConfigured:
        return TrLLM::tr("还没填 API Key");
    }
    return {};
}

bool LLMError::isRetriable() const
{
    switch (m_kind) {
    case Kind::rateLimited:
    case Kind::network:
        return true;
    case Kind::server:
        return m_status > 499 || m_status == 0;
    case Kind::unauthorized:
    case Kind::decoding:
    case Kind::cancelled:
    case Kind::notConfigured:
        return false;
    }
    return false;
}

bool operator==(const LLMError& a, const LLMError& b)
{
    if (a.m_kind != b.m_kind) {
        return false;
    }
    switch (a.m_kind) {
    case LLMError::Kind::unauthorized:
    case LLMError::Kind::server:
        return a.m_status == b.m_status && a.m_message == b.m_message;
    case LLMError::Kind::rateLimited:
        return a.m_retryAfter == b.m_retryAfter;
    case LLMError::Kind::network:
    case LLMError::Kind::decoding:
        return a.m_text == b.m_text;
    case LLMError::Kind::cancelled:
    case LLMError::Kind::notConfigured:
        return true;
    }
    return false;
}

} // namespace qelt
