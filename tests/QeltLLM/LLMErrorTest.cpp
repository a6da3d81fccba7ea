#include "QeltCore/Strings.h"
#include "QeltLLM/LLMError.h"
#include "QeltLLM/LLMSession.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

TEST(LLMErrorTest, UserMessagesAndRetryFlags)
{
    struct Case {
        LLMError error;
        QString message;
        bool retriable;
    };
    const QList<Case> cases = {
        { LLMError::unauthorized(401), "鉴权失败（401），检查 API Key 与 Base URL", false },
        { LLMError::unauthorized(403, ""), "被拒绝（403），检查 API Key 与 Base URL", false },
        { LLMError::unauthorized(403, "nope"), "被拒绝（403）：nope", false },
        { LLMError::unauthorized(407, "x"), "鉴权失败（401）：x", false }, // the status is never inserted
        { LLMError::rateLimited(30.0), "被限流了，稍后重试", true },
        { LLMError::rateLimited(), "被限流了，稍后重试", true },
        { LLMError::server(503, "busy"), "服务端错误（503）：busy", true },
        { LLMError::server(500), "服务端错误（500）", true },
        { LLMError::server(499, "x"), "服务端错误（499）：x", false },
        // A failure the service reported inside a successful exchange shows no status.
        { LLMError::server(0), "服务端出错", true },
        { LLMError::server(0, "Provider returned error"), "服务端出错：Provider returned error", true },
        { LLMError::server(404, ""), "服务端错误（404）", false },
        { LLMError::network("timed out"), "网络不通：timed out", true },
        { LLMError::decoding("bad"), "响应解析失败：bad", false },
        { LLMError::cancelled(), "已取消", false },
        { LLMError::notConfigured(), "还没填 API Key", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(c.error.userMessage(), c.message);
        EXPECT_EQ(c.error.description(), c.message);
        EXPECT_EQ(c.error.errorDescription(), c.message);
        EXPECT_EQ(c.error.isRetriable(), c.retriable);
    }
}

TEST(LLMErrorTest, CommonTransportFailuresReadInOurOwnWords)
{
    struct Case {
        QNetworkReply::NetworkError error;
        QString detail;
        QString text;
    };
    const QList<Case> cases = {
        // Qt's words for a refused or timed-out connection say nothing ours do not.
        { QNetworkReply::ConnectionRefusedError, "Connection refused", "连接被拒绝，这个地址上没有服务在运行" },
        { QNetworkReply::HostNotFoundError, "Host api.example.invalid not found",
            "找不到主机，检查 Base URL 里的主机名（Host api.example.invalid not found）" },
        { QNetworkReply::TimeoutError, "Socket operation timed out", "连接超时" },
        { QNetworkReply::SslHandshakeFailedError, "SSL handshake failed: wrong version number",
            "安全连接（TLS）建立失败（SSL handshake failed: wrong version number）" },
        { QNetworkReply::HostNotFoundError, "", "找不到主机，检查 Base URL 里的主机名" },
        // The rare rest keeps Qt's own description.
        { QNetworkReply::ProxyAuthenticationRequiredError, "Proxy requires authentication",
            "Proxy requires authentication" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(LLMSession::transportText(c.error, c.detail), c.text);
    }
    // In English our words may already be Qt's: they are said once.
    const QList<Case> english = {
        { QNetworkReply::ConnectionRefusedError, "Connection refused",
            "Connection refused: no service runs at this address" },
        { QNetworkReply::HostNotFoundError, "Host api.example.invalid not found",
            "Host not found: check the host name in the Base URL (Host api.example.invalid not found)" },
    };
    ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
    for (const Case& c : english) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(LLMSession::transportText(c.error, c.detail), c.text);
    }
    strings::removeTranslations();
}

TEST(LLMErrorTest, EqualityComparesCaseAndPayload)
{
    EXPECT_NE(LLMError::rateLimited(30.0), LLMError::rateLimited());
    EXPECT_EQ(LLMError::rateLimited(30.0), LLMError::rateLimited(30));
    EXPECT_EQ(LLMError::unauthorized(401), LLMError::unauthorized(401, std::nullopt));
    EXPECT_NE(LLMError::unauthorized(401), LLMError::unauthorized(401, ""));
    EXPECT_NE(LLMError::unauthorized(401), LLMError::unauthorized(403));
    EXPECT_NE(LLMError::server(500, "a"), LLMError::server(500, "b"));
    EXPECT_NE(LLMError::network("a"), LLMError::decoding("a"));
    EXPECT_EQ(LLMError::cancelled(), LLMError::cancelled());
    EXPECT_NE(LLMError::cancelled(), LLMError::notConfigured());
}

TEST(LLMErrorTest, ReadableMessageOfErrorBodies)
{
    struct Case {
        const char* name;
        std::optional<QString> body;
        std::optional<QString> message;
    };
    const QList<Case> cases = {
        { "no body", std::nullopt, std::nullopt },
        { "empty body", "", std::nullopt },
        { "error object message", R"({"error":{"message":"inner"},"message":"outer"})", "inner" },
        { "empty inner message falls to top-level", R"({"error":{"message":""},"message":"outer"})", "outer" },
        { "error is a string", R"({"error":"plain"})", "plain" },
        { "message found in JSON is not trimmed", R"({"message":"  spaced  "})", "  spaced  " },
        { "array: first element", R"([{"message":"first"},{"message":"second"}])", "first" },
        { "array without message: the text", R"([1, 2])", "[1, 2]" },
        { "empty array: the brackets", " [] ", "[]" },
        { "object without message: the text", R"({"detail":"x"})", R"({"detail":"x"})" },
        { "plain text trimmed", "\n  Bad Gateway \t\n", "Bad Gateway" },
        { "only blanks: empty message", "   ", "" },
        { "600 characters kept", QString(600, 'a'), QString(600, 'a') },
        { "601 characters cut", QString(601, 'a'), QString(600, 'a') + QChar(0x2026) },
        // Characters, not code units: 601 flags of two scalars each.
        { "cut by user-perceived characters", QString("🇨🇳").repeated(601),
            QString("🇨🇳").repeated(600) + QChar(0x2026) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LLMSession::readableMessage(c.body), c.message);
    }
    // An empty message reads as an absent one.
    EXPECT_EQ(LLMSession::error(500, {}, "   ").userMessage(), "服务端错误（500）");
}

TEST(LLMErrorTest, RetryAfterReadsOnlyPlainNumbers)
{
    struct Case {
        QByteArray name;
        QByteArray value;
        std::optional<double> seconds;
    };
    const QList<Case> cases = {
        { "Retry-After", "30", 30 },
        { "Retry-After", "1.5", 1.5 },
        { "retry-after", "7", 7 },
        { "Retry-After", " 30", std::nullopt },
        { "Retry-After", "30 ", std::nullopt },
        { "Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt },
        { "Retry-After", "", std::nullopt },
        { "X-Retry-After", "5", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(LLMSession::retryAfterSeconds({ { c.name, c.value } }), c.seconds);
    }
    EXPECT_EQ(
        LLMSession::error(429, { { "Retry-After", "2" } }, R"({"message":"slow down"})"), LLMError::rateLimited(2.0));
    EXPECT_EQ(LLMSession::error(302, {}, std::nullopt), LLMError::server(302));
}

} // namespace
