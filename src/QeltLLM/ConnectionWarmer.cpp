#include "QeltLLM/ConnectionWarmer.h"

#include "QeltLLM/LLMSession.h"

#include <QHash>
#include <QNetworkReply>

namespace qelt
{

namespace
{

constexpr std::chrono::seconds throttle { 30 };
constexpr std::chrono::milliseconds warmUpTimeout { 5'000 };

QHash<QString, TimePoint>& lastWarm()
{
    static QHash<QString, TimePoint> instants;
    return instants;
}

} // namespace

void ConnectionWarmer::warmUp(const QUrl& baseURL, const Clock& clock)
{
    const QString host = baseURL.host();
    if (host.isEmpty()) {
        return;
    }
    const TimePoint now = clock.now();
    auto& instants = lastWarm();
    if (auto it = instants.constFind(host); it != instants.constEnd() && now - *it < throttle) {
        return;
    }
    // Recorded before anything is tried: a failed warm-up still counts.
    instants.insert(host, now);

    QUrl target;
    target.setScheme(baseURL.scheme().isEmpty() ? QStringLiteral("https") : baseURL.scheme());
    target.setHost(host);
    if (baseURL.port() != -1) {
        target.setPort(baseURL.port());
    }
    target.setPath(QStringLiteral("/"));
    if (!target.isValid()) {
        return;
    }
    LLMRequest request;
    request.url = target;
    request.method = "HEAD";
    request.timeout = warmUpTimeout;
    // No key and no body: only the connection matters, the reply is dropped.
    QNetworkReply* reply = LLMSession::send(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void ConnectionWarmer::resetForTesting()
{
    lastWarm().clear();
}

} // namespace qelt
