#pragma once

// An answer that arrives piece by piece. The producer (the streaming layer or
// the on-device provider) appends pieces in order and ends the stream exactly
// once, normally or with an LLMError. The consumer awaits the pieces on the
// thread that owns the stream:
//
//     std::unique_ptr<CompletionStream> stream = provider.complete(request);
//     while (std::optional<QString> piece = co_await stream->next()) {
//         ...;  // check your own cancellation here
//     }
//     if (stream->error()) { ... }
//
// The buffer is unbounded and never drops a piece. Ending the consumption stops
// the work behind it: destroying the stream, or cancel(), runs the producer's
// termination handler (which aborts the transfer). cancel() also wakes a
// consumer suspended in next(), which then sees the end with LLMError::cancelled;
// keep the stream alive while a next() is pending and stop it with cancel().

#include "QeltLLM/LLMError.h"

#include <QObject>
#include <QString>

#include <coroutine>
#include <deque>
#include <functional>
#include <optional>

namespace qelt
{

class CompletionStream final : public QObject
{
    Q_OBJECT

public:
    CompletionStream();
    ~CompletionStream() override;

    // A stream that has already ended with the error (nothing is sent).
    static std::unique_ptr<CompletionStream> failed(LLMError error);

    // ---- consumer -----------------------------------------------------------
    class NextPiece
    {
    public:
        explicit NextPiece(CompletionStream* stream)
            : m_stream(stream)
        {
        }
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle) noexcept;
        // The next piece, or none once the stream has ended (see error()).
        std::optional<QString> await_resume() noexcept;

    private:
        CompletionStream* m_stream;
    };
    // One consumer at a time may await this.
    NextPiece next()
    {
        return NextPiece(this);
    }
    // The next piece without waiting: none when nothing is buffered.
    std::optional<QString> takeBuffered();

    // The stream has ended and every buffered piece has been taken.
    bool atEnd() const;
    // Set once the stream has ended with a failure.
    const std::optional<LLMError>& error() const
    {
        return m_error;
    }
    // Stops the work behind the stream; buffered pieces are dropped and the
    // stream ends with LLMError::cancelled unless it had already ended.
    void cancel();

    // ---- producer -----------------------------------------------------------
    // Ignored once the stream has ended. A piece may be empty (the on-device
    // translator's answer is passed on whatever it is).
    void yield(QString piece);
    void finish();
    void fail(LLMError error);
    // The reply carried its dialect's end marker ("[DONE]", or the Anthropic
    // message_stop event): a reply that ends without one and without a piece
    // did not come from a model service.
    void noteEndMarker()
    {
        m_sawEndMarker = true;
    }
    bool sawEndMarker() const
    {
        return m_sawEndMarker;
    }
    // Called once when the consumer cancels or drops the stream before the
    // producer ended it.
    void setTerminationHandler(std::function<void()> handler);

Q_SIGNALS:
    // A piece arrived or the stream ended (for consumers that do not await).
    void progressed();

private:
    void end(std::optional<LLMError> error);
    void wake();
    void resumeWaiter();

    std::deque<QString> m_buffer;
    bool m_ended = false;
    bool m_sawEndMarker = false;
    std::optional<LLMError> m_error;
    std::function<void()> m_onTermination;
    std::coroutine_handle<> m_waiter;
    bool m_resumeQueued = false;
};

} // namespace qelt
