#include "QeltApp/SingleInstance.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <unistd.h>

namespace qelt
{

namespace
{

constexpr int kConnectTimeoutMs = 1000;
constexpr int kReplyTimeoutMs = 3000;
// Arguments are a handful of words; anything longer is not a Qelt start.
constexpr qint64 kMaxMessageBytes = 64 * 1024;

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        return QDir(runtime).filePath(QStringLiteral("qelt.sock"));
    }
    return QDir(QDir::tempPath()).filePath(QStringLiteral("qelt-%1.sock").arg(::getuid()));
}

SingleInstance::Role SingleInstance::start(const QStringList& arguments)
{
    if (handOver(arguments)) {
        return Role::handedOver;
    }
    m_server = std::make_unique<QLocalServer>();
    // Only this user may connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        // A socket file left by a process that is gone: nobody answered above.
        QLocalServer::removeServer(m_socketPath);
        if (!m_server->listen(m_socketPath)) {
            m_server.reset();
            return Role::failed;
        }
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] { acceptConnection(); });
    return Role::primary;
}

bool SingleInstance::handOver(const QStringList& arguments)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return false;
    }
    QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    message.append('\n');
    socket.write(message);
    if (!socket.waitForBytesWritten(kReplyTimeoutMs)) {
        return false;
    }
    // The running instance confirms once it has taken the arguments.
    return socket.waitForReadyRead(kReplyTimeoutMs) && socket.read(1) == "1";
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) {
                return;
            }
            const QJsonDocument document = QJsonDocument::fromJson(socket->readLine());
            QStringList arguments;
            if (document.isArray()) {
                for (const QJsonValue& value : document.array()) {
                    if (value.isString()) {
                        arguments.append(value.toString());
                    }
                }
            }
            socket->write("1");
            socket->flush();
            socket->disconnectFromServer();
            if (onArguments) {
                onArguments(arguments);
            }
        });
    }
}

} // namespace qelt
