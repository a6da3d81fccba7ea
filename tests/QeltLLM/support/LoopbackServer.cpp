#include "QeltLLM/support/LoopbackServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace qelt::test
{

struct LoopbackServer::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray input;
    ScriptedReply reply;
    bool responding = false;
};

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

ScriptedReply ScriptedReply::events(const QByteArray& body, int pieceSize, int pauseMs)
{
    ScriptedReply reply;
    reply.headers = { { "Content-Type", "text/event-stream" }, { "Cache-Control", "no-cache" } };
    if (pieceSize <= 0) {
        reply.pieces.append({ body, 0 });
        return reply;
    }
    for (qsizetype at = 0; at < body.size(); at += pieceSize) {
        reply.pieces.append({ body.mid(at, pieceSize), at == 0 ? 0 : pauseMs });
    }
    return reply;
}

ScriptedReply ScriptedReply::json(int status, const QByteArray& body)
{
    return text(status, "application/json", body);
}

ScriptedReply ScriptedReply::text(int status, const QByteArray& contentType, const QByteArray& body)
{
    ScriptedReply reply;
    reply.status = status;
    reply.reason = status == 200 ? "OK" : "Status";
    reply.headers = { { "Content-Type", contentType } };
    reply.pieces.append({ body, 0 });
    reply.framing = Framing::contentLength;
    return reply;
}

ScriptedReply& ScriptedReply::header(const QByteArray& name, const QByteArray& value)
{
    headers.append({ name, value });
    return *this;
}

LoopbackServer::LoopbackServer()
    : m_server(new QTcpServer(this))
{
    m_fallback = ScriptedReply::text(404, "text/plain", "no route");
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackServer::onNewConnection);
    m_server->listen(QHostAddress::LocalHost, 0);
}

LoopbackServer::~LoopbackServer()
{
    for (Connection* connection : m_connections) {
        if (connection->socket) {
            connection->socket->abort();
            delete connection->socket;
        }
        delete connection;
    }
}

quint16 LoopbackServer::port() const
{
    return m_server->serverPort();
}

QUrl LoopbackServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LoopbackServer::route(const QByteArray& method, const QByteArray& path, ScriptedReply reply)
{
    std::lock_guard lock(m_mutex);
    for (auto& entry : m_routes) {
        if (entry.first.first == method && entry.first.second == path) {
            entry.second = std::move(reply);
            return;
        }
    }
    m_routes.append({ { method, path }, std::move(reply) });
}

void LoopbackServer::setFallback(ScriptedReply reply)
{
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(reply);
}

QList<RecordedRequest> LoopbackServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QList<RecordedRequest> LoopbackServer::requests(const QByteArray& method, const QByteArray& path) const
{
    std::lock_guard lock(m_mutex);
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : m_requests) {
        if (request.method == method && request.target.split('?').first() == path) {
            matching.append(request);
        }
    }
    return matching;
}

int LoopbackServer::requestCount(const QByteArray& method, const QByteArray& path) const
{
    return int(requests(method, path).size());
}

void LoopbackServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

int LoopbackServer::openConnections() const
{
    int open = 0;
    for (const Connection* connection : m_connections) {
        if (connection->socket && connection->socket->state() == QAbstractSocket::ConnectedState) {
            ++open;
        }
    }
    return open;
}

void LoopbackServer::setPieceWrittenHook(std::function<void(int)> hook)
{
    m_pieceWritten = std::move(hook);
}

void LoopbackServer::setRequestStartedHook(std::function<void()> hook)
{
    m_requestStarted = std::move(hook);
}

void LoopbackServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* connection = new Connection { socket, {}, {}, false };
        m_connections.append(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { onReadyRead(connection); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackServer::onReadyRead(Connection* connection)
{
    if (!connection->socket) {
        return;
    }
    const bool starts = connection->input.isEmpty() && !connection->responding;
    connection->input += connection->socket->readAll();
    if (starts && !connection->input.isEmpty() && m_requestStarted) {
        m_requestStarted();
    }
    if (connection->responding) {
        return;
    }
    const qsizetype headEnd = connection->input.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return;
    }
    const QList<QByteArray> lines = connection->input.left(headEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({ name, value });
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            contentLength = value.toLongLong();
        }
    }
    if (connection->input.size() < headEnd + 4 + contentLength) {
        return; // the body is still on its way
    }
    request.body = connection->input.mid(headEnd + 4, contentLength);
    connection->responding = true;
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
    }
    respond(connection, request);
}

void LoopbackServer::respond(Connection* connection, const RecordedRequest& request)
{
    {
        std::lock_guard lock(m_mutex);
        connection->reply = m_fallback;
        const QByteArray path = request.target.split('?').first();
        for (const auto& entry : m_routes) {
            if (entry.first.first == request.method && entry.first.second == path) {
                connection->reply = entry.second;
                break;
            }
        }
    }
    const ScriptedReply& reply = connection->reply;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
    }
    head += "Connection: close\r\n";
    if (reply.framing == ScriptedReply::Framing::contentLength) {
        qsizetype length = 0;
        for (const auto& piece : reply.pieces) {
            length += piece.bytes.size();
        }
        // Broken off: more is announced than will come.
        head += "Content-Length: " + QByteArray::number(length + (reply.breakOff ? 100 : 0)) + "\r\n";
    } else if (reply.framing == ScriptedReply::Framing::chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    }
    head += "\r\n";
    const bool isHead = request.method == "HEAD";
    QPointer<QTcpSocket> socket = connection->socket;
    QTimer::singleShot(reply.headDelayMs, this, [this, connection, socket, head, isHead] {
        if (!socket) {
            return;
        }
        if (connection->reply.hangUp) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(head);
        socket->flush();
        if (isHead) {
            finishReply(connection);
            return;
        }
        writePiece(connection, 0);
    });
}

void LoopbackServer::writePiece(Connection* connection, int index)
{
    const ScriptedReply& reply = connection->reply;
    if (!connection->socket) {
        return;
    }
    if (index >= reply.pieces.size()) {
        finishReply(connection);
        return;
    }
    auto write = [this, connection, index] {
        QTcpSocket* socket = connection->socket;
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        const QByteArray& bytes = connection->reply.pieces[index].bytes;
        if (connection->reply.framing == ScriptedReply::Framing::chunked) {
            socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
        } else {
            socket->write(bytes);
        }
        socket->flush();
        if (m_pieceWritten) {
            m_pieceWritten(index);
        }
        writePiece(connection, index + 1);
    };
    const int delay = reply.pieces[index].delayMs;
    if (delay <= 0) {
        write();
    } else {
        QTimer::singleShot(delay, this, write);
    }
}

void LoopbackServer::finishReply(Connection* connection)
{
    QTcpSocket* socket = connection->socket;
    if (!socket) {
        return;
    }
    const ScriptedReply& reply = connection->reply;
    if (reply.holdOpen) {
        return;
    }
    if (reply.framing == ScriptedReply::Framing::chunked && !reply.breakOff) {
        socket->write("0\r\n\r\n");
    }
    socket->flush();
    socket->disconnectFromHost();
}

} // namespace qelt::test
