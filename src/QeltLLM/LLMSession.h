#pragma once

// The one connection through which all model traffic goes (streamed replies,
// model lists, warm-ups), and the mapping of an HTTP error reply to an LLMError.
//
// Two limits apply to every transfer:
//   - the idle limit: the longest wait for further data. The session's is 10 s;
//     a request's own time-out (LLMRequest::timeout) replaces it for that
//     request, so a chat request waits up to 60 s between two bytes;
//   - the total limit: the longest whole transfer, 60 s for every request.
// Both end the transfer with LLMError::network. Nothing is kept between
// requests: no cookies, no cache, no credentials. A request made while offline
// fails at once.

#include "QeltLLM/LLMError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

namespace qelt
{

// A fully prepared request.
struct LLMRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<std::pair<QByteArray, QByteArray>> headers; // sent in this order
    QByteArray body;
    // The request's own idle limit; zero keeps the session's.
    std::chrono::milliseconds timeout { 0 };
};

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

namespace LLMSession
{

struct Limits {
    std::chrono::milliseconds idle { 10'000 };
    std::chrono::milliseconds total { 60'000 };
};

// The session of the calling thread (the application uses it on the main
// thread only), created on first use.
QNetworkAccessManager& shared();
Limits limits();
// Tests shorten the limits; the application never changes them.
void setLimits(Limits limits);

// Starts the transfer at once. The reply belongs to the caller; abort it with
// cancel() so that the cancellation is told apart from a time-out.
QNetworkReply* send(const LLMRequest& request);
void cancel(QNetworkReply* reply);
// The reply finished with a transport failure (no HTTP status was read or the
// transfer broke): cancelled by us, timed out, refused, lost, …
bool isTransportFailure(const QNetworkReply* reply);
// The failure of a transport error as the user reads it: cancelled() when we
// cancelled the reply, otherwise network() with the failure's description.
LLMError transportError(const QNetworkReply* reply);
// "连接在回复结束前断开了": the reply ended before it was complete.
QString cutOffText();
// A transport failure in our own words for the common causes (refused, host
// not found, timed out, a failed secure connection), with Qt's description
// after them where it names the host or the reason; Qt's description alone
// for the rest.
QString transportText(int networkError, const QString& detail);
// The HTTP status, or none when the reply is not an HTTP response.
std::optional<int> httpStatus(const QNetworkReply* reply);

// A reply whose status lies outside 200 to 299: 401 and 403 are unauthorized,
// 429 is rate-limited (with the Retry-After delay when it is a plain number of
// seconds), everything else a server error; the message is readableMessage(body).
// A 429 whose body says the account's quota or balance is used up is no rate
// limit: waiting does not help, so it is a server error with the server's
// message (not retriable).
LLMError error(int status, const HeaderList& headers, const std::optional<QString>& body);
// The message of an error body: the JSON error message when there is one, else
// the trimmed text, cut after 600 characters with "…".
std::optional<QString> readableMessage(const std::optional<QString>& body);
// Whether an error body says the quota or balance is used up.
bool saysQuotaExhausted(const std::optional<QString>& body);
// The Retry-After value when it reads completely as a number of seconds.
std::optional<double> retryAfterSeconds(const HeaderList& headers);

} // namespace LLMSession

} // namespace qelt
