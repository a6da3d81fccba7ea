#pragma once

// One Qelt per user session. A lock file in a folder only this user can write
// decides who runs: the start that holds the lock listens on a local socket
// beside it; a later start connects, checks that the socket belongs to this
// user, hands over its arguments (for example "--open-settings") and exits,
// and the running one acts on them. A later start that cannot hand over does
// not run beside the first one: it says why and ends.
//
// The folder is $XDG_RUNTIME_DIR when it is this user's, else "qelt-<uid>" in
// the temporary folder, created private (0700) and checked to be this user's
// own directory before anything is put in it.

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace qelt
{

class SingleInstance final : public QObject
{
public:
    enum class Role {
        primary, // holds the lock; listens unless problem() says otherwise
        handedOver, // the running Qelt took the arguments
        refused, // another Qelt runs (or may) and took nothing: problem() says why
    };

    // `folder` empty: the folder of defaultFolder().
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The session's folder for the lock and the socket, made private when it
    // is Qelt's own; an error text when no folder can be trusted.
    static std::expected<QString, QString> defaultFolder();

    // Becomes the primary instance, or hands the arguments to the running one.
    Role start(const QStringList& arguments);

    // Why the start was refused, or why a primary does not listen; empty otherwise.
    const QString& problem() const
    {
        return m_problem;
    }

    // Called on the primary with the arguments of each later start.
    std::function<void(const QStringList&)> onArguments;

    QString socketPath() const;
    QString lockPath() const;

    // How long a later start keeps trying to reach the running one, and how
    // long it waits for its answer.
    std::chrono::milliseconds handOverTimeout { 3000 };
    // How long a connection may stay without sending its whole line.
    std::chrono::milliseconds lineTimeout { 1000 };
    // Connections open at once; one more is closed as it comes.
    int maxConnections = 8;

    int openConnections() const
    {
        return int(m_connections.size());
    }

private:
    bool takeLock();
    bool handOver(const QStringList& arguments);
    void acceptConnection();
    void serve(QLocalSocket* socket);

    QString m_folder;
    QString m_problem;
    int m_lockFd = -1;
    std::unique_ptr<QLocalServer> m_server;
    QSet<QLocalSocket*> m_connections;
};

} // namespace qelt
