#include "QeltLLM/AppleTranslationProvider.h"

#include "QeltCore/Strings.h"
#include "QeltCore/time/Cancellation.h"
#include "QeltLLM/SystemTranslating.h"

#include <QPointer>

#include <utility>

namespace qelt
{

namespace
{

QCoro::Task<> translateInto(QPointer<CompletionStream> stream, CancelToken stopped, QString text)
{
    SystemTranslating* translator = SystemTranslationBridge::translator();
    if (!translator) {
        stream->fail(
            LLMError::server(0, TrLLM::tr("系统翻译不可用（Linux 上没有本地翻译，请给翻译通道选一个模型服务）")));
        co_return;
    }
    std::expected<QString, QString> result = co_await translator->translate(std::move(text));
    // The consumer may have stopped reading or dropped the stream meanwhile.
    if (stopped.isCancelled() || !stream) {
        co_return;
    }
    if (!result) {
        stream->fail(LLMError::server(0, result.error()));
        co_return;
    }
    stream->yield(std::move(*result));
    stream->finish();
}

} // namespace

AppleTranslationProvider::AppleTranslationProvider(ProviderConfig config)
    : m_config(std::move(config))
{
}

std::unique_ptr<CompletionStream> AppleTranslationProvider::complete(const CompletionRequest& request) const
{
    auto stream = std::make_unique<CompletionStream>();
    CancelSource stopped;
    stream->setTerminationHandler([stopped]() mutable { stopped.cancel(); });
    translateInto(QPointer<CompletionStream>(stream.get()), stopped.token(), request.user);
    return stream;
}

} // namespace qelt
