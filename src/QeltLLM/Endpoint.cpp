#include "QeltLLM/Endpoint.h"

#include "QeltCore/Strings.h"

namespace qelt
{

LLMError Endpoint::missingHost()
{
    return LLMError::network(TrLLM::tr("Base URL 里没有主机名，请填写完整的地址"));
}

std::expected<QUrl, LLMError> Endpoint::url(const QUrl& base, const QStringList& components)
{
    if (!base.isValid() || base.host().isEmpty()) {
        return std::unexpected(missingHost());
    }
    QUrl result = base;
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    for (const QString& component : components) {
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(component));
    }
    result.setPath(path, QUrl::TolerantMode);
    return result;
}

} // namespace qelt
