#include "QeltLLM/CompletionStream.h"

#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace qelt
{

CompletionStream::CompletionStream() = default;

CompletionStream::~CompletionStream()
{
    if (!m_ended && m_onTermination) {
        auto handler = std::move(m_onTermination);
        handler();
    }
}

std::unique_ptr<CompletionStream> CompletionStream::failed(LLMError error)
{
    auto stream = std::make_unique<CompletionStream>();
    stream->fail(std::move(error));
    return stream;
}

bool CompletionStream::NextPiece::await_ready() const noexcept
{
    return !m_stream->m_buffer.empty() || m_stream->m_ended;
}

void CompletionStream::NextPiece::await_suspend(std::coroutine_handle<> handle) noexcept
{
    m_stream->m_waiter = handle;
}

std::optional<QString> CompletionStream::NextPiece::await_resume() noexcept
{
    return m_stream->takeBuffered();
}

std::optional<QString> CompletionStream::takeBuffered()
{
    if (m_buffer.empty()) {
        return std::nullopt;
    }
    QString piece = std::move(m_buffer.front());
    m_buffer.pop_front();
    return piece;
}

bool CompletionStream::atEnd() const
{
    return m_ended && m_buffer.empty();
}

void CompletionStream::cancel()
{
    if (m_ended) {
        if (!m_buffer.empty()) {
            // Pieces the consumer gave up on: what it took is not the whole answer.
            m_buffer.clear();
            if (!m_error) {
                m_error = LLMError::cancelled();
            }
        }
        wake();
        return;
    }
    m_buffer.clear();
    auto handler = std::move(m_onTermination);
    m_onTermination = nullptr;
    end(LLMError::cancelled());
    if (handler) {
        handler();
    }
}

void CompletionStream::yield(QString piece)
{
    if (m_ended) {
        return;
    }
    m_buffer.push_back(std::move(piece));
    wake();
}

void CompletionStream::finish()
{
    end(std::nullopt);
}

void CompletionStream::fail(LLMError error)
{
    end(std::move(error));
}

void CompletionStream::setTerminationHandler(std::function<void()> handler)
{
    m_onTermination = std::move(handler);
}

void CompletionStream::end(std::optional<LLMError> error)
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    m_error = std::move(error);
    m_onTermination = nullptr;
    wake();
}

void CompletionStream::wake()
{
    // The consumer is resumed from the event loop, never from inside the
    // producer's call: it may drop the stream, and the producer (a network
    // reply's signal, typically) must not find itself deleted under its feet.
    if (m_waiter && !m_resumeQueued) {
        m_resumeQueued = true;
        QMetaObject::invokeMethod(this, &CompletionStream::resumeWaiter, Qt::QueuedConnection);
    }
    Q_EMIT progressed();
}

void CompletionStream::resumeWaiter()
{
    m_resumeQueued = false;
    if (!m_waiter) {
        return;
    }
    auto waiter = std::exchange(m_waiter, nullptr);
    waiter.resume();
}

} // namespace qelt
