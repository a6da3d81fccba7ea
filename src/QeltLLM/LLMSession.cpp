#include "QeltLLM/LLMSession.h"

#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"
#include "QeltCore/time/Clock.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <nlohmann/json.hpp>

#include <atomic>
#include <charconv>
#include <mutex>

namespace qelt
{

namespace
{

constexpr const char* cancelledProperty = "qelt.cancelledByConsumer";
constexpr const char* timedOutProperty = "qelt.timedOut";
constexpr const char* refusedRedirectProperty = "qelt.refusedRedirect";
constexpr const char* receivedProperty = "qelt.bytesReceived";
constexpr const char* announcedProperty = "qelt.bytesAnnounced";

// Nothing of one request may leak into the next: no cookie is ever kept.
class NoCookies final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override
    {
        return {};
    }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override
    {
        return false;
    }
};

std::mutex limitsMutex;
LLMSession::Limits currentLimits;

QNetworkAccessManager* makeSession()
{
    auto* session = new QNetworkAccessManager();
    session->setCookieJar(new NoCookies(session));
    session->setCache(nullptr);
    // Both limits are enforced per transfer by send(), where a time-out can be
    // told apart from a cancellation.
    session->setTransferTimeout(0);
    QThread* thread = QThread::currentThread();
    if (QCoreApplication* app = QCoreApplication::instance(); app && app->thread() == thread) {
        session->setParent(app);
    } else {
        QObject::connect(thread, &QThread::finished, session, &QObject::deleteLater);
    }
    return session;
}

void timeOut(QNetworkReply* reply)
{
    if (reply->isFinished()) {
        return;
    }
    reply->setProperty(timedOutProperty, true);
    reply->abort();
}

// The two limits of one transfer on the session's clock. The idle limit is a
// deadline that every byte moves: when its timer fires early it is set again
// for the time that is left, so a busy transfer needs one timer at a time.
struct TransferLimits {
    QPointer<QNetworkReply> reply;
    Duration idle {};
    TimePoint lastActivity;
    bool finished = false;
    Timer idleTimer;
    Timer totalTimer;

    void armIdle(const std::shared_ptr<TransferLimits>& self, Duration delay)
    {
        idleTimer = systemScheduler().after(delay, [weak = std::weak_ptr(self)] {
            const auto limits = weak.lock();
            if (!limits || limits->finished || !limits->reply) {
                return;
            }
            const Duration quiet = systemClock().now() - limits->lastActivity;
            if (quiet >= limits->idle) {
                timeOut(limits->reply);
            } else {
                limits->armIdle(limits, limits->idle - quiet);
            }
        });
    }
    void stop()
    {
        finished = true;
        idleTimer.cancel();
        totalTimer.cancel();
    }
};

// The message of a parsed JSON value: only an object has one.
std::optional<QString> messageOf(const nlohmann::json& value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    auto nonEmptyString = [](const nlohmann::json& object, const char* key) -> std::optional<QString> {
        auto it = object.find(key);
        if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
            return std::nullopt;
        }
        return QString::fromStdString(it->get_ref<const std::string&>());
    };
    if (auto error = value.find("error"); error != value.end() && error->is_object()) {
        if (auto message = nonEmptyString(*error, "message")) {
            return message;
        }
    }
    if (auto message = nonEmptyString(value, "message")) {
        return message;
    }
    return nonEmptyString(value, "error");
}

QString cutText(const QString& body)
{
    constexpr qsizetype limit = 600;
    const QString trimmed = unicode::trimmed(body);
    if (unicode::graphemeCount(trimmed) <= limit) {
        return trimmed;
    }
    return unicode::graphemePrefix(trimmed, limit) + QChar(0x2026);
}

} // namespace

QNetworkAccessManager& LLMSession::shared()
{
    thread_local QPointer<QNetworkAccessManager> session;
    if (!session) {
        session = makeSession();
    }
    return *session;
}

LLMSession::Limits LLMSession::limits()
{
    std::lock_guard lock(limitsMutex);
    return currentLimits;
}

void LLMSession::setLimits(Limits limits)
{
    std::lock_guard lock(limitsMutex);
    currentLimits = limits;
}

QNetworkReply* LLMSession::send(const LLMRequest& request)
{
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(name, value);
    }
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Requests carry the service's key in their headers, and a redirect keeps
    // them: only redirects to the same scheme, host and port are followed (see
    // below), so the key never reaches a host the user did not configure.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    QNetworkAccessManager& session = shared();
    QNetworkReply* reply = nullptr;
    if (request.method == "GET") {
        reply = session.get(networkRequest);
    } else if (request.method == "HEAD") {
        reply = session.head(networkRequest);
    } else if (request.method == "POST") {
        reply = session.post(networkRequest, request.body);
    } else {
        reply = session.sendCustomRequest(networkRequest, request.method, request.body);
    }

    const QUrl origin = request.url;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin](const QUrl& target) {
        const QUrl resolved = origin.resolved(target);
        if (resolved.scheme() == origin.scheme() && resolved.host() == origin.host()
            && resolved.port(-1) == origin.port(-1)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        // Any other redirect is answered as the status it is.
        reply->setProperty(refusedRedirectProperty, true);
        reply->abort();
    });

    const Limits sessionLimits = limits();
    // Idle limit: the request's own time-out replaces the session's. It runs
    // from the start and restarts whenever bytes move in either direction.
    auto transfer = std::make_shared<TransferLimits>();
    transfer->reply = reply;
    transfer->idle = request.timeout.count() > 0 ? request.timeout : sessionLimits.idle;
    transfer->lastActivity = systemClock().now();
    auto moved = [transfer] {
        if (!transfer->finished) {
            transfer->lastActivity = systemClock().now();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, moved);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, moved);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, moved);
    transfer->armIdle(transfer, transfer->idle);

    // Total limit: the whole transfer, whatever moves.
    transfer->totalTimer = systemScheduler().after(sessionLimits.total, [weak = std::weak_ptr(transfer)] {
        if (const auto limits = weak.lock(); limits && !limits->finished && limits->reply) {
            timeOut(limits->reply);
        }
    });

    // What arrived against what the reply announced: Qt does not always report
    // a body that breaks off once an error status has been read.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        reply->setProperty(receivedProperty, received);
        reply->setProperty(announcedProperty, total);
    });

    // The connections hold the limits; they go when the reply goes.
    QObject::connect(reply, &QNetworkReply::finished, reply, [transfer] { transfer->stop(); });
    return reply;
}

void LLMSession::cancel(QNetworkReply* reply)
{
    if (!reply || reply->isFinished()) {
        return;
    }
    reply->setProperty(cancelledProperty, true);
    reply->abort();
}

namespace
{

bool brokeOff(const QNetworkReply* reply)
{
    const qint64 announced = reply->property(announcedProperty).toLongLong();
    return announced > 0 && reply->property(receivedProperty).toLongLong() < announced
        && reply->operation() != QNetworkAccessManager::HeadOperation;
}

} // namespace

bool LLMSession::isTransportFailure(const QNetworkReply* reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError) {
        return brokeOff(reply);
    }
    if (reply->property(cancelledProperty).toBool() || reply->property(timedOutProperty).toBool()) {
        return true;
    }
    if (reply->property(refusedRedirectProperty).toBool()) {
        return !httpStatus(reply).has_value();
    }
    // Qt reports an HTTP error status through the content (2xx codes) and
    // server (4xx codes) families, and a 400 as an invalid operation: those are
    // answers, not transport failures.
    const int code = static_cast<int>(error);
    const bool statusFamily = (code >= 200 && code < 300) || (code >= 400 && code < 500)
        || error == QNetworkReply::ProtocolInvalidOperationError;
    return !statusFamily || !httpStatus(reply).has_value() || brokeOff(reply);
}

LLMError LLMSession::transportError(const QNetworkReply* reply)
{
    if (reply->property(cancelledProperty).toBool()) {
        return LLMError::cancelled();
    }
    if (reply->property(timedOutProperty).toBool() || reply->error() == QNetworkReply::TimeoutError) {
        return LLMError::network(TrLLM::tr("请求超时。"));
    }
    const int code = static_cast<int>(reply->error());
    // Qt's own text for a peer that hung up is English ("Connection closed").
    if (reply->error() == QNetworkReply::RemoteHostClosedError
        || (brokeOff(reply) && (reply->error() == QNetworkReply::NoError || (code >= 200 && code < 500)))) {
        return LLMError::network(cutOffText());
    }
    return LLMError::network(transportText(code, reply->errorString()));
}

QString LLMSession::transportText(int networkError, const QString& detail)
{
    QString own;
    // Qt's description is kept only where it can say more than ours: the host
    // it did not find, the reason a secure connection failed. For a refused
    // or timed-out connection it says what ours already says, in English.
    bool detailSaysMore = false;
    switch (static_cast<QNetworkReply::NetworkError>(networkError)) {
    case QNetworkReply::ConnectionRefusedError:
        own = TrLLM::tr("连接被拒绝，这个地址上没有服务在运行");
        break;
    case QNetworkReply::HostNotFoundError:
        own = TrLLM::tr("找不到主机，检查 Base URL 里的主机名");
        detailSaysMore = true;
        break;
    case QNetworkReply::TimeoutError:
        own = TrLLM::tr("连接超时");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        own = TrLLM::tr("安全连接（TLS）建立失败");
        detailSaysMore = true;
        break;
    default:
        return detail;
    }
    if (!detailSaysMore || detail.isEmpty() || own.contains(detail, Qt::CaseInsensitive)) {
        return own;
    }
    return TrLLM::tr("%1（%2）").arg(own, detail);
}

QString LLMSession::cutOffText()
{
    return TrLLM::tr("连接在回复结束前断开了");
}

std::optional<int> LLMSession::httpStatus(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return std::nullopt;
    }
    return status.toInt();
}

LLMError LLMSession::error(int status, const HeaderList& headers, const std::optional<QString>& body)
{
    std::optional<QString> message = readableMessage(body);
    if (status == 401 || status == 403) {
        return LLMError::unauthorized(status, std::move(message));
    }
    if (status == 429) {
        if (saysQuotaExhausted(body)) {
            return LLMError::server(status, std::move(message));
        }
        return LLMError::rateLimited(retryAfterSeconds(headers));
    }
    return LLMError::server(status, std::move(message));
}

bool LLMSession::saysQuotaExhausted(const std::optional<QString>& body)
{
    if (!body) {
        return false;
    }
    // The error codes and phrases services use when an account has run out
    // (OpenAI and the services that copy its errors, Moonshot, DeepSeek, the
    // Chinese services' own wording), as opposed to a request rate limit.
    static const QLatin1StringView phrases[] = {
        QLatin1StringView("insufficient_quota"),
        QLatin1StringView("exceeded_current_quota"),
        QLatin1StringView("exceeded your current quota"),
        QLatin1StringView("insufficient balance"),
        QLatin1StringView("insufficient_balance"),
        QLatin1StringView("quota exhausted"),
        QLatin1StringView("quota has been exhausted"),
    };
    for (const QLatin1StringView phrase : phrases) {
        if (body->contains(phrase, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return body->contains(QStringLiteral("余额不足")) || body->contains(QStringLiteral("欠费"))
        || body->contains(QStringLiteral("额度已用完"));
}

std::optional<double> LLMSession::retryAfterSeconds(const HeaderList& headers)
{
    for (const auto& [name, value] : headers) {
        // Header names are case-insensitive in HTTP (and lower-case in HTTP/2).
        if (name.compare("Retry-After", Qt::CaseInsensitive) != 0) {
            continue;
        }
        // The whole value must read as a number: a leading blank, a trailing
        // character or the HTTP-date form give no delay.
        const char* begin = value.constData();
        const char* end = begin + value.size();
        if (begin != end && *begin == '+') {
            ++begin;
            if (begin != end && (*begin == '+' || *begin == '-')) {
                return std::nullopt;
            }
        }
        double seconds = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, seconds);
        if (begin == end || ec != std::errc() || ptr != end) {
            return std::nullopt;
        }
        return seconds;
    }
    return std::nullopt;
}

std::optional<QString> LLMSession::readableMessage(const std::optional<QString>& body)
{
    if (!body || body->isEmpty()) {
        return std::nullopt;
    }
    const QByteArray bytes = body->toUtf8();
    const nlohmann::json value = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!value.is_discarded() && (value.is_object() || value.is_array())) {
        const nlohmann::json& subject = value.is_array() && !value.empty() ? value.front() : value;
        if (auto message = messageOf(subject)) {
            return message;
        }
    }
    return cutText(*body);
}

} // namespace qelt
