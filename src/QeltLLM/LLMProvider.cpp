#include "QeltLLM/LLMProvider.h"

#include "QeltCore/text/OutputSanitizer.h"

namespace qelt
{

QCoro::Task<std::expected<void, LLMError>> LLMProvider::testConnection() const
{
    const CompletionRequest probe(
        config().model, QStringLiteral("You are a connection probe."), QStringLiteral("ping"), 1, 0);
    // Everything the test needs from the provider is taken before the first
    // suspension: the stream alone carries the rest.
    std::unique_ptr<CompletionStream> stream = complete(probe);
    if (std::optional<QString> first = co_await stream->next()) {
        co_return {}; // dropping the stream cancels the rest of the reply
    }
    // A reply without the end marker (an HTML page from a wrong base address,
    // say) has ended the stream with an error.
    if (const auto& error = stream->error()) {
        co_return std::unexpected(*error);
    }
    co_return {};
}

QCoro::Task<std::expected<QString, LLMError>> LLMProvider::completeAndClean(const CompletionRequest& request) const
{
    std::unique_ptr<CompletionStream> stream = complete(request);
    QString answer;
    while (std::optional<QString> piece = co_await stream->next()) {
        answer += *piece;
    }
    if (const auto& error = stream->error()) {
        co_return std::unexpected(*error);
    }
    co_return OutputSanitizer::clean(answer, OutputSanitizer::Mode::rewrite);
}

} // namespace qelt
