#pragma once

// One Qelt per user session. The first start listens on a local socket in the
// session's runtime folder; a later start connects, hands over its arguments
// (for example "--open-settings") and exits, and the running one acts on them.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;

namespace qelt
{

class SingleInstance final : public QObject
{
public:
    enum class Role { primary, handedOver, failed };

    // `socketPath` empty: "qelt.sock" in $XDG_RUNTIME_DIR, else in the temporary
    // folder under a name with the user's id.
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();

    // Becomes the primary instance, or hands the arguments to the running one.
    Role start(const QStringList& arguments);

    // Called on the primary with the arguments of each later start.
    std::function<void(const QStringList&)> onArguments;

    const QString& socketPath() const
    {
        return m_socketPath;
    }

private:
    bool handOver(const QStringList& arguments);
    void acceptConnection();

    QString m_socketPath;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace qelt
