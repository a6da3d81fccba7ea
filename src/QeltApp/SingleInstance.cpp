#include "QeltApp/SingleInstance.h"

#include "QeltCore/Strings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt
{

namespace
{

// Arguments are a handful of words; anything longer is not a Qelt start.
constexpr qint64 kMaxMessageBytes = 64 * 1024;
constexpr auto kRetryPause = std::chrono::milliseconds(50);

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The user on the other end of a connected local socket.
std::optional<uid_t> peerUser(qintptr descriptor)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

// A folder this user owns and no one else may write into: made when missing,
// tightened to 0700 when it is ours but wider, refused when it is a link,
// not a folder or another user's.
std::expected<QString, QString> privateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(TrApp::tr("无法创建文件夹 %1：%2").arg(path, systemError(errno)));
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(TrApp::tr("%1 不是一个文件夹（或是一个链接），不能放 Qelt 的锁").arg(path));
    }
    struct stat info {
    };
    QString problem;
    if (::fstat(fd, &info) != 0) {
        problem = TrApp::tr("读不到 %1 的属性：%2").arg(path, systemError(errno));
    } else if (info.st_uid != ::getuid()) {
        problem = TrApp::tr("%1 属于另一个用户，不能放 Qelt 的锁").arg(path);
    } else if ((info.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0) {
        problem = TrApp::tr("无法把 %1 设为只有自己可用：%2").arg(path, systemError(errno));
    }
    ::close(fd);
    if (!problem.isEmpty()) {
        return std::unexpected(problem);
    }
    return path;
}

// $XDG_RUNTIME_DIR as the session made it: this user's, writable by no one else.
bool isOwnRuntimeFolder(const QString& path)
{
    struct stat info {
    };
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & 0022) == 0;
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    // The sockets belong to the server: they go before it.
    for (QLocalSocket* socket : std::as_const(m_connections)) {
        socket->disconnect(this);
    }
    m_connections.clear();
    m_server.reset();
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
    }
}

std::expected<QString, QString> SingleInstance::defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isOwnRuntimeFolder(runtime)) {
        return runtime;
    }
    return privateFolder(QDir(QDir::tempPath()).filePath(QStringLiteral("qelt-%1").arg(::getuid())));
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("qelt.sock"));
}

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("qelt.lock"));
}

SingleInstance::Role SingleInstance::start(const QStringList& arguments)
{
    m_problem.clear();
    if (m_folder.isEmpty()) {
        auto folder = defaultFolder();
        if (!folder) {
            m_problem = folder.error();
            return Role::refused;
        }
        m_folder = *folder;
    }

    if (!takeLock()) {
        if (!m_problem.isEmpty()) {
            return Role::refused;
        }
        return handOver(arguments) ? Role::handedOver : Role::refused;
    }

    m_server = std::make_unique<QLocalServer>();
    // Only this user may connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whoever held the lock before is gone: a socket file left behind is theirs.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        m_problem = TrApp::tr("无法监听 %1：%2").arg(socketPath(), m_server->errorString());
        m_server.reset();
        return Role::primary;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] { acceptConnection(); });
    return Role::primary;
}

bool SingleInstance::takeLock()
{
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_problem = TrApp::tr("无法打开锁文件 %1：%2").arg(lockPath(), systemError(errno));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK) {
            m_problem = TrApp::tr("无法锁住 %1：%2").arg(lockPath(), systemError(error));
        }
        return false;
    }
    m_lockFd = fd;
    return true;
}

bool SingleInstance::handOver(const QStringList& arguments)
{
    QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    message.append('\n');
    if (message.size() > kMaxMessageBytes) {
        m_problem = TrApp::tr("已有一个 Qelt 在运行，参数太长（%1 字节）交不过去").arg(message.size());
        return false;
    }

    // The running one may still be starting: it holds the lock before it
    // listens, and a full queue of connections closes ours at once.
    const QDeadlineTimer deadline(handOverTimeout);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            if (peerUser(socket.socketDescriptor()) != ::getuid()) {
                m_problem = TrApp::tr("%1 属于另一个用户，参数没有交出去").arg(socketPath());
                return false;
            }
            socket.write(message);
            // The running instance confirms once it has taken the arguments.
            if (socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1)))
                && socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)))
                && socket.read(1) == "1") {
                return true;
            }
        }
        if (deadline.hasExpired()) {
            break;
        }
        QThread::msleep(kRetryPause.count());
    }
    m_problem = TrApp::tr("已有一个 Qelt 在运行，但它 %1 秒内没有应答").arg(handOverTimeout.count() / 1000.0);
    return false;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_connections.size() >= maxConnections || peerUser(socket->socketDescriptor()) != ::getuid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket* socket)
{
    m_connections.insert(socket);
    connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.remove(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);

    // A connection that does not send its line in time is closed, so that
    // idle connections cannot use up the process's file descriptors.
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    timer->start(lineTimeout);

    connect(socket, &QLocalSocket::readyRead, this, [this, socket, timer] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxMessageBytes) {
                socket->abort();
                socket->deleteLater();
            }
            return;
        }
        timer->stop();
        const QJsonDocument document = QJsonDocument::fromJson(socket->readLine(kMaxMessageBytes + 1));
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

} // namespace qelt
