// The stream between a provider and its consumer, and the on-device provider
// that feeds one from the system translator.

#include "QeltLLM/AppleTranslationProvider.h"
#include "QeltLLM/CompletionStream.h"
#include "QeltLLM/SystemTranslating.h"

#include "QeltLLM/support/StreamHelpers.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace
{

TEST(CompletionStreamTest, PiecesComeOutInOrderAndTheEndOnce)
{
    auto stream = std::make_unique<CompletionStream>();
    stream->yield("a");
    stream->yield("b");
    stream->finish();
    stream->yield("late");
    stream->fail(LLMError::network("late"));
    const Collected result = collectNow(std::move(stream));
    EXPECT_EQ(result.pieces, (QStringList { "a", "b" }));
    EXPECT_FALSE(result.error);
}

TEST(CompletionStreamTest, CancelOrDropBeforeTheEndRunsTheTerminationOnce)
{
    int terminated = 0;
    {
        auto stream = std::make_unique<CompletionStream>();
        stream->setTerminationHandler([&] { ++terminated; });
        stream->yield("x");
        stream->cancel();
        stream->cancel();
        EXPECT_EQ(stream->error(), LLMError::cancelled());
        EXPECT_FALSE(stream->takeBuffered()); // buffered pieces are dropped
    }
    EXPECT_EQ(terminated, 1);
    {
        auto stream = std::make_unique<CompletionStream>();
        stream->setTerminationHandler([&] { ++terminated; });
    }
    EXPECT_EQ(terminated, 2);
    {
        auto stream = std::make_unique<CompletionStream>();
        stream->setTerminationHandler([&] { ++terminated; });
        stream->finish();
    }
    EXPECT_EQ(terminated, 2); // a stream that ended has nothing to stop
}

TEST(CompletionStreamTest, ASuspendedConsumerIsResumedByCancel)
{
    CompletionStream stream;
    auto consume = [](CompletionStream* s) -> QCoro::Task<std::optional<QString>> { co_return co_await s->next(); };
    QCoro::Task<std::optional<QString>> pending = consume(&stream);
    QTimer::singleShot(20, &stream, [&] { stream.cancel(); });
    EXPECT_FALSE(awaitNow(std::move(pending)));
    EXPECT_EQ(stream.error(), LLMError::cancelled());
}

class FakeTranslator final : public SystemTranslating
{
public:
    std::expected<QString, QString> answer;
    QStringList asked;

    QCoro::Task<std::expected<QString, QString>> translate(QString text) override
    {
        asked.append(text);
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5);
        co_await timer;
        co_return answer;
    }
};

TEST(CompletionStreamTest, OnDeviceProviderAsksTheSystemTranslator)
{
    const ProviderConfig config { "apple-translation", "系统翻译", ProviderKind::appleTranslation,
        QUrl("http://127.0.0.1:1/never"), "apple.translation" };
    AppleTranslationProvider provider(config);
    const CompletionRequest request("ignored", "ignored system", "Good morning", 5, 2.0);

    SystemTranslationBridge::setTranslator(nullptr);
    Collected result = collectNow(provider.complete(request));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(
        result.error->userMessage(), "服务端出错：系统翻译不可用（Linux 上没有本地翻译，请给翻译通道选一个模型服务）");

    FakeTranslator translator;
    SystemTranslationBridge::setTranslator(&translator);
    translator.answer = QStringLiteral("早上好");
    result = collectNow(provider.complete(request));
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.pieces, QStringList { "早上好" });
    EXPECT_EQ(translator.asked, QStringList { "Good morning" });

    translator.answer = QString();
    result = collectNow(provider.complete(request));
    EXPECT_EQ(result.pieces, QStringList { QString() }); // the one piece, even when empty

    translator.answer = std::unexpected(QStringLiteral("语言包未安装"));
    result = collectNow(provider.complete(request));
    EXPECT_EQ(result.error, LLMError::server(0, "语言包未安装"));

    translator.answer = QStringLiteral("pong");
    EXPECT_TRUE(awaitNow(provider.testConnection()).has_value());
    EXPECT_EQ(translator.asked.last(), "ping");

    // Dropped before the translator answers: nothing is delivered anywhere.
    auto dropped = provider.complete(request);
    dropped.reset();
    spin(30);
    SystemTranslationBridge::setTranslator(nullptr);
}

} // namespace
