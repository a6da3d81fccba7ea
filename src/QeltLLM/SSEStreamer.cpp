#include "QeltLLM/SSEStreamer.h"

#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"
#include "QeltLLM/SSEParser.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <utility>

namespace qelt
{

namespace
{

// One reply read line by line into one stream. It ends the stream exactly once
// and then deletes itself with its reply. A long answer that arrives at once
// is handled a slice at a time, the rest on the event loop's next passes, so
// that the windows keep being served meanwhile.
class SSETransfer final : public QObject
{
public:
    SSETransfer(QNetworkReply* reply, CompletionStream* stream, SSEStreamer::Read read)
        : m_reply(reply)
        , m_stream(stream)
        , m_read(std::move(read))
    {
        reply->setParent(this);
        connect(reply, &QNetworkReply::readyRead, this, &SSETransfer::onReadyRead);
        connect(reply, &QNetworkReply::finished, this, &SSETransfer::onFinished);
        stream->setTerminationHandler([self = QPointer<SSETransfer>(this)] {
            if (self) {
                self->stopForConsumer();
            }
        });
    }

private:
    enum class Mode { undecided, events, errorBody };

    // The consumer stopped reading or dropped the stream.
    void stopForConsumer()
    {
        m_stream = nullptr;
        close(/*abort=*/true);
    }

    void close(bool abortReply)
    {
        if (m_closed) {
            return;
        }
        m_closed = true;
        if (abortReply) {
            LLMSession::cancel(m_reply);
        }
        deleteLater();
    }

    void end(std::optional<LLMError> error, bool abortReply)
    {
        if (m_stream) {
            if (error) {
                m_stream->fail(std::move(*error));
            } else {
                m_stream->finish();
            }
            m_stream = nullptr;
        }
        close(abortReply);
    }

    bool decideMode()
    {
        if (m_mode != Mode::undecided) {
            return true;
        }
        const std::optional<int> status = LLMSession::httpStatus(m_reply);
        if (!status) {
            return false;
        }
        m_status = *status;
        m_mode = (m_status >= 200 && m_status <= 299) ? Mode::events : Mode::errorBody;
        return true;
    }

    void onReadyRead()
    {
        // After "[DONE]" the rest of the reply is never read.
        if (m_closed || m_endsAfterDone) {
            return;
        }
        if (!decideMode()) {
            end(LLMError::network(TrLLM::tr("非 HTTP 响应")), true);
            return;
        }
        // A pass is already due to go on: it reads what came with this one too,
        // so that replies queued together are not handled a slice each in a row.
        if (m_continues) {
            return;
        }
        handlePending();
    }

    void onFinished()
    {
        if (m_closed || m_endsAfterDone) {
            return;
        }
        if (LLMSession::isTransportFailure(m_reply)) {
            // What had arrived before the connection broke is the answer's so
            // far: its lines are handled first (a pass may be due to go on
            // with them), and the failure ends the stream after them.
            if (!decideMode() || m_mode != Mode::events) {
                end(LLMSession::transportError(m_reply), false);
                return;
            }
            m_broken = LLMSession::transportError(m_reply);
        } else if (!decideMode()) {
            end(LLMError::network(TrLLM::tr("非 HTTP 响应")), false);
            return;
        }
        m_bodyEnded = true;
        if (m_continues) {
            return;
        }
        handlePending();
    }

    // The body ended and every line of it was handled.
    void endOfBody()
    {
        if (m_mode == Mode::events) {
            end(endOfEvents(), false);
        } else {
            endWithStatus();
        }
    }

    // The reply's body ended. Only the dialect's end event makes that a normal
    // end: without it the answer may be cut anywhere, and a partial answer
    // must never pass for a whole one.
    std::optional<LLMError> endOfEvents() const
    {
        if (m_broken) {
            return m_broken;
        }
        if (m_stream && m_stream->sawEndMarker()) {
            return std::nullopt;
        }
        if (!m_sawPayload) {
            return LLMError::decoding(TrLLM::tr("回复里没有模型的事件流，检查 Base URL"));
        }
        return LLMError::network(LLMSession::cutOffText());
    }

    // Handles the rest on the event loop's next pass.
    void continueLater()
    {
        if (m_continues) {
            return;
        }
        m_continues = true;
        QTimer::singleShot(0, this, [this] {
            m_continues = false;
            handlePending();
        });
    }

    // Whether the end waits for a pass of its own, after a pass that has
    // already worked a while: then the next pass is asked for.
    bool endLater(const QElapsedTimer& spent)
    {
        if (spent.elapsed() < endsOnItsOwnPassAfter.count()) {
            return false;
        }
        continueLater();
        return true;
    }

    // Reads what has arrived and handles its lines, in order, for at most
    // `slice`; the rest waits for the next pass of the event loop. Once the
    // body has ended and its last line is handled, the stream ends. The end
    // sets off the consumer's own work on the whole answer: after a pass that
    // has already worked a while, it comes on a pass of its own.
    void handlePending()
    {
        QElapsedTimer spent;
        spent.start();
        if (m_endsAfterDone) {
            end(std::nullopt, true);
            return;
        }
        while (!m_closed) {
            if (m_next >= m_pending.size()) {
                m_pending.clear();
                m_next = 0;
                // An aborted reply (a refused redirect) has nothing left to read.
                if (m_reply->isOpen() && m_reply->bytesAvailable() > 0) {
                    m_lines.feed(m_reply->read(readSize), m_pending);
                } else if (m_bodyEnded && !m_linesEnded) {
                    m_lines.finish(m_pending);
                    m_linesEnded = true;
                } else {
                    if (m_bodyEnded && !endLater(spent)) {
                        endOfBody();
                    }
                    return;
                }
            }
            if (spent.elapsed() >= slice.count()) {
                continueLater();
                return;
            }
            if (m_next >= m_pending.size()) {
                continue;
            }
            const QString line = m_pending.at(m_next++);
            if (m_mode == Mode::events) {
                handleEventLine(line);
            } else {
                collectErrorLine(line);
            }
            if (m_endsAfterDone) {
                if (!endLater(spent)) {
                    end(std::nullopt, true);
                }
                return;
            }
        }
    }

    void handleEventLine(const QString& line)
    {
        const std::optional<QString> payload = SSEParser::payload(line);
        if (!payload) {
            return; // event names, identifiers, retry fields, comments, anything else
        }
        m_sawPayload = true;
        if (*payload == SSEParser::doneMarker) {
            if (m_stream) {
                m_stream->noteEndMarker();
            }
            m_endsAfterDone = true;
            return;
        }
        SSEParser::Event event = m_read(*payload);
        if (event.error) {
            end(std::move(*event.error), true);
            return;
        }
        if (event.endsMessage && m_stream) {
            m_stream->noteEndMarker();
        }
        if (event.text && !event.text->isEmpty() && m_stream) {
            m_stream->yield(*event.text);
        }
    }

    void collectErrorLine(const QString& line)
    {
        constexpr qsizetype enough = 2001;
        m_errorBody += line;
        // Lines are taken whole; reading stops once enough characters are in.
        if (m_errorBody.size() >= enough && unicode::graphemeCount(m_errorBody) >= enough) {
            endWithStatus();
        }
    }

    void endWithStatus()
    {
        HeaderList headers;
        for (const auto& pair : m_reply->rawHeaderPairs()) {
            headers.append(std::pair(pair.first, pair.second));
        }
        const std::optional<QString> body = m_errorBody.isEmpty() ? std::nullopt : std::optional(m_errorBody);
        end(LLMSession::error(m_status, headers, body), true);
    }

    QNetworkReply* m_reply;
    CompletionStream* m_stream;
    SSEStreamer::Read m_read;
    static constexpr std::chrono::milliseconds slice { 4 };
    static constexpr std::chrono::milliseconds endsOnItsOwnPassAfter { 2 };
    static constexpr qint64 readSize = 64 * 1024;

    SSELineReader m_lines;
    // The lines read and not yet handled, from m_next on.
    QStringList m_pending;
    qsizetype m_next = 0;
    bool m_continues = false;
    bool m_endsAfterDone = false; // "[DONE]" came: the stream ends, nothing more is read
    bool m_bodyEnded = false;
    bool m_linesEnded = false;
    Mode m_mode = Mode::undecided;
    int m_status = 0;
    QString m_errorBody;
    bool m_sawPayload = false;
    bool m_closed = false;
    // The connection broke before the body's end: the stream fails with this
    // once what had arrived is handled.
    std::optional<LLMError> m_broken;
};

} // namespace

std::unique_ptr<CompletionStream> SSEStreamer::stream(const LLMRequest& request, Read read)
{
    auto stream = std::make_unique<CompletionStream>();
    QNetworkReply* reply = LLMSession::send(request);
    new SSETransfer(reply, stream.get(), std::move(read));
    return stream;
}

} // namespace qelt
