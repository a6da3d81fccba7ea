#include "QeltLLM/ModelLister.h"

#include "QeltLLM/support/LoopbackServer.h"
#include "QeltLLM/support/StreamHelpers.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace
{

class ModelListerTest : public ::testing::Test
{
protected:
    LoopbackServer server;

    ProviderConfig config(ProviderKind kind = ProviderKind::openAICompatible) const
    {
        return ProviderConfig { "id", "Local", kind, server.url("/v1/"), "m" };
    }
};

TEST_F(ModelListerTest, BothReplyShapesGiveSortedNames)
{
    struct Case {
        const char* name;
        QByteArray body;
        QStringList expected;
    };
    const QList<Case> cases = {
        { "data ids",
            R"({"object":"list","data":[{"id":"gpt-4o"},{"id":"GPT-4o"},{"id":5},{"name":"x"},{"id":"a"},{"id":"a"}]})",
            { "GPT-4o", "a", "a", "gpt-4o" } },
        { "models names",
            R"({"models":[{"name":"models/gemini-2.5-pro"},{"name":"models/gemini-2.0-flash"},{"id":"x"}]})",
            { "gemini-2.0-flash", "gemini-2.5-pro" } },
        { "data not an array of objects: models tried", R"({"data":"nope","models":[{"name":"m1"}]})", { "m1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("GET", "/v1/models", ScriptedReply::json(200, c.body));
        const auto names = awaitNow(ModelLister::list(config(), "sk"));
        ASSERT_TRUE(names.has_value()) << names.error().userMessage().toStdString();
        EXPECT_EQ(*names, c.expected);
    }
}

TEST_F(ModelListerTest, UnusableRepliesAreDecodingErrors)
{
    struct Case {
        const char* name;
        ScriptedReply reply;
        LLMError expected;
    };
    const QList<Case> cases = {
        { "empty data", ScriptedReply::json(200, R"({"data":[]})"), LLMError::decoding("模型列表是空的") },
        { "data objects without id", ScriptedReply::json(200, R"({"data":[{"name":"x"}],"models":[{"name":"y"}]})"),
            LLMError::decoding("模型列表是空的") },
        { "top-level array", ScriptedReply::json(200, R"([{"id":"x"}])"),
            LLMError::decoding("模型列表不是 JSON 对象") },
        { "HTML", ScriptedReply::text(200, "text/html", "<html></html>"),
            LLMError::decoding("模型列表不是 JSON 对象") },
        { "empty object", ScriptedReply::json(200, "{}"), LLMError::decoding("认不出模型列表的格式") },
        { "404 HTML body passed whole", ScriptedReply::text(404, "text/html", "<html><body>Not here</body></html>"),
            LLMError::server(404, "<html><body>Not here</body></html>") },
        { "401", ScriptedReply::json(401, R"({"error":{"message":"bad key"}})"),
            LLMError::unauthorized(401, "bad key") },
        { "429", ScriptedReply::json(429, "{}").header("Retry-After", "3"), LLMError::rateLimited(3.0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("GET", "/v1/models", c.reply);
        const auto names = awaitNow(ModelLister::list(config(), "sk"));
        ASSERT_FALSE(names.has_value());
        EXPECT_EQ(names.error(), c.expected) << names.error().userMessage().toStdString();
    }
}

TEST_F(ModelListerTest, RequestHeadersByKind)
{
    server.route("GET", "/v1/models", ScriptedReply::json(200, R"({"data":[{"id":"m"}]})"));
    ASSERT_TRUE(awaitNow(ModelLister::list(config(ProviderKind::openAICompatible), " ")).has_value());
    ASSERT_TRUE(awaitNow(ModelLister::list(config(ProviderKind::anthropic), "ak")).has_value());
    const QList<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/v1/models");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_TRUE(requests[0].header("Authorization").startsWith("Bearer")); // a key of blanks is sent
    EXPECT_FALSE(requests[0].hasHeader("x-api-key"));
    // Anthropic lists in pages: the one request asks for the largest.
    EXPECT_EQ(requests[1].target, "/v1/models?limit=1000");
    EXPECT_EQ(requests[1].header("x-api-key"), "ak");
    EXPECT_EQ(requests[1].header("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(requests[1].hasHeader("Authorization"));
}

TEST_F(ModelListerTest, RefusalsBeforeSending)
{
    EXPECT_EQ(
        awaitNow(ModelLister::list(config(ProviderKind::appleTranslation), "")).error(), LLMError::notConfigured());
    EXPECT_EQ(awaitNow(ModelLister::list(config(ProviderKind::appleTranslation), "k")).error(),
        LLMError::server(0, "系统翻译没有模型列表"));
    ProviderConfig noHost = config();
    noHost.baseURL = QUrl("https://");
    EXPECT_EQ(awaitNow(ModelLister::list(noHost, "k")).error().kind(), LLMError::Kind::network);
    spin(30);
    EXPECT_TRUE(server.requests().isEmpty());

    noHost.baseURL = QUrl("http://127.0.0.1:1/v1");
    EXPECT_EQ(awaitNow(ModelLister::list(noHost, "k")).error().kind(), LLMError::Kind::network);
}

} // namespace
