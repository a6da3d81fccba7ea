#pragma once

// The API keys of the configured services, kept in memory. They are read from
// the keyring for every service when the services are applied (at launch and
// whenever the settings change them or their keys), away from the main thread
// when the keyring may be slow; runs, the menu of services and the question
// whether a service has a key answer from memory and never wait on the
// keyring. keysRead() tells when a reading has come in; a newer reading
// replaces one still under way.

#include "QeltLLM/ServiceInstance.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltPlatform/engine/RewriteEngine.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>

namespace qelt
{

class ServiceKeys final : public QObject
{
    Q_OBJECT

public:
    explicit ServiceKeys(const ServiceStore& store, QObject* parent = nullptr);
    // Waits for a reading under way to finish its current key.
    ~ServiceKeys() override;

    // Reads the key of every service; the keys of services not listed are
    // forgotten once it is in. A keyring that answers at once is read here,
    // and keysRead() comes before this returns.
    void reload(const QList<ServiceInstance>& instances);

    // Whether a key is stored for the service, as of the last reading.
    bool hasKey(const ServiceInstance& instance) const
    {
        return m_keys.contains(instance.id);
    }
    // The engine settings of the service, with its key (empty without one).
    RewriteEngine::Settings settings(const ServiceInstance& instance) const
    {
        return RewriteEngine::Settings { instance.config(), m_keys.value(instance.id), 1024 };
    }
    // Why the last reading could not reach the keyring, if it could not.
    std::optional<KeychainError> readProblem() const
    {
        return m_problem;
    }
    // A reading is under way.
    bool isReading() const
    {
        return m_reading;
    }

Q_SIGNALS:
    void keysRead();

private:
    struct Reading {
        QHash<QUuid, QString> keys;
        std::optional<KeychainError> problem;
    };
    // Stops early, with nothing, once `current` has moved past `generation`.
    static std::optional<Reading> read(
        const ServiceStore& store, const QList<QUuid>& ids, const std::atomic<quint64>& current, quint64 generation);
    void take(Reading reading);

    ServiceStore m_store;
    QHash<QUuid, QString> m_keys;
    std::optional<KeychainError> m_problem;
    bool m_reading = false;
    // Shared with the reading under way: a newer reading or the end of this
    // object makes it stop between two keys.
    std::shared_ptr<std::atomic<quint64>> m_generation = std::make_shared<std::atomic<quint64>>(0);
    QThreadPool m_pool;
};

} // namespace qelt
