#pragma once

// A small HTTP/1.1 server on 127.0.0.1 that stands in for model services. It
// records every request exactly as it arrived and answers from a script: a
// status, headers and a body written in pieces with pauses between them (so
// that a line, or a UTF-8 sequence, can arrive cut in two), framed by the end
// of the connection, a Content-Length or chunked encoding, optionally broken
// off before its end. It serves its clients from whichever thread it lives in.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <mutex>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace qelt::test
{

using Headers = QList<std::pair<QByteArray, QByteArray>>;

struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    Headers headers; // in the order sent
    QByteArray body;

    // The first header of that name (case-insensitive), or a null array.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

struct ScriptedReply {
    struct Piece {
        QByteArray bytes;
        int delayMs = 0; // pause before this piece is written
    };
    enum class Framing { connectionClose, contentLength, chunked };

    int status = 200;
    QByteArray reason = "OK";
    Headers headers;
    QList<Piece> pieces;
    Framing framing = Framing::connectionClose;
    int headDelayMs = 0; // pause before the first byte of the reply
    bool breakOff = false; // close the connection before the body is complete
    bool holdOpen = false; // write everything, then neither end the body nor close
    bool hangUp = false; // close the connection without writing anything

    // An event stream: the body written in pieces of `pieceSize` bytes (all at
    // once when 0), `pauseMs` apart.
    static ScriptedReply events(const QByteArray& body, int pieceSize = 0, int pauseMs = 0);
    static ScriptedReply json(int status, const QByteArray& body);
    static ScriptedReply text(int status, const QByteArray& contentType, const QByteArray& body);

    ScriptedReply& header(const QByteArray& name, const QByteArray& value);
};

class LoopbackServer final : public QObject
{
    Q_OBJECT

public:
    LoopbackServer();
    ~LoopbackServer() override;

    quint16 port() const;
    // http://127.0.0.1:<port> followed by the path.
    QUrl url(const QString& path = QString()) const;

    // Replies to requests of that method and path (without query); the last
    // script set for a route is used for every later request.
    void route(const QByteArray& method, const QByteArray& path, ScriptedReply reply);
    // Replies to everything else (404 until set).
    void setFallback(ScriptedReply reply);

    QList<RecordedRequest> requests() const;
    // Those of that method and path (without query), in the order received.
    QList<RecordedRequest> requests(const QByteArray& method, const QByteArray& path) const;
    int requestCount(const QByteArray& method, const QByteArray& path) const;
    void clearRequests();
    // Connections currently open (a client that went away closes its own).
    int openConnections() const;

    // Called on the server's thread right after each body piece is written
    // and flushed (the benchmark's clock).
    void setPieceWrittenHook(std::function<void(int index)> hook);
    // Called on the server's thread as soon as the first bytes of a request
    // have been read, before the request is complete (a benchmark's clock).
    void setRequestStartedHook(std::function<void()> hook);

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(Connection* connection);
    void respond(Connection* connection, const RecordedRequest& request);
    void writePiece(Connection* connection, int index);
    void finishReply(Connection* connection);

    QTcpServer* m_server;
    mutable std::mutex m_mutex;
    QList<RecordedRequest> m_requests;
    QList<std::pair<std::pair<QByteArray, QByteArray>, ScriptedReply>> m_routes;
    ScriptedReply m_fallback;
    QList<Connection*> m_connections;
    std::function<void(int)> m_pieceWritten;
    std::function<void()> m_requestStarted;
};

} // namespace qelt::test
