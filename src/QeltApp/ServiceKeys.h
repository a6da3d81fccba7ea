#pragma once

// The API keys of the configured services, kept in memory. They are read from
// the keyring for every service when the services are applied (at launch and
// whenever the settings change them or their keys), away from the main thread
// when the keyring may be slow; runs, the menu of services and the question
// whether a service has a key answer from memory and never wait on the
// keyring. keysRead() tells when a reading has come in; a newer reading
// replaces one still under way.
//
// Every question to the keyring goes through one worker, in the order asked:
// the work of the first launch that moves keys over (runFirst), the readings,
// a single key the settings read for their editor, and the keys they write
// (each checked by reading it back, and then known here). With a keyring that
// answers at once, all of it happens before the call returns.

#include "QeltLLM/ServiceInstance.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltPlatform/engine/RewriteEngine.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <QDeadlineTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    bool hasKey(const QUuid& id) const
    {
        return m_keys.contains(id);
    }
    // Whether a reading or a write has told about the service's key yet:
    // false for a service the reading under way has not come to.
    bool knowsKey(const QUuid& id) const
    {
        return m_known.contains(id);
    }
    // The service's key, as of the last reading.
    std::optional<QString> key(const QUuid& id) const
    {
        const auto found = m_keys.constFind(id);
        return found == m_keys.cend() ? std::nullopt : std::optional(*found);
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
    // A reading, or work that moves keys over, is under way.
    bool isReading() const
    {
        return m_reading || m_steps > 0;
    }

    // Work on the keyring that must come before the keys are read: it runs on
    // the worker, after every question asked before and before every one
    // asked after, and what it hands back then runs on this object's thread
    // (unless this object is gone; work not begun by then is dropped). Until
    // that has run a reading counts as under way, and deferUntilRead() keeps
    // what it is given, for at most `questions` times the keyring's limit
    // (or longer, when what it hands back starts a reading). With a keyring
    // that answers at once, all of it happens before the call returns.
    using Step = std::function<std::function<void()>()>;
    void runFirst(Step step, int questions);

    // With a reading under way, keeps `then` until it is in (or until the
    // keyring's own limit for the reading has passed) and says true; else
    // says false and does nothing, as it does when asked again from within
    // such a `then`, which must then decide with what is known. Nothing is
    // called once `context` is gone.
    bool deferUntilRead(QObject* context, std::function<void()> then);

    struct KeyAnswer {
        std::optional<QString> key;
        // Why the keyring could not be reached, when it could not.
        std::optional<KeychainError> problem;
    };
    // Reads one service's key from the keyring and hands it to `done` on this
    // object's thread, unless `context` is gone by then.
    void readKey(const QUuid& id, QObject* context, std::function<void(KeyAnswer)> done);
    // Stores (or, trimmed to nothing, removes) one service's key, reads it back,
    // and hands the outcome to `done` unless `context` is gone; a write that
    // reads back as written is known here at once (keysRead()).
    using WriteResult = std::expected<void, ServiceStore::Error>;
    void writeKey(
        const QUuid& id, const std::optional<QString>& key, QObject* context, std::function<void(WriteResult)> done);

Q_SIGNALS:
    void keysRead();
    // A reading away from this thread has begun.
    void readingStarted();

private:
    struct Reading {
        QList<QUuid> ids;
        QHash<QUuid, QString> keys;
        std::optional<KeychainError> problem;
    };
    struct Waiter {
        QPointer<QObject> context;
        std::function<void()> then;
    };
    // Stops early, with nothing, once `current` has moved past `generation`.
    static std::optional<Reading> read(
        const ServiceStore& store, const QList<QUuid>& ids, const std::atomic<quint64>& current, quint64 generation);
    void take(Reading reading);
    void learn(const QUuid& id, const std::optional<QString>& key);
    void resumeWaiters();
    void stepDone(const std::function<void()>& then);
    // Waiters wait at least until `deadline` has passed.
    void extendWait(QDeadlineTimer deadline);
    static WriteResult write(const ServiceStore& store, const QUuid& id, const std::optional<QString>& key);

    ServiceStore m_store;
    QHash<QUuid, QString> m_keys;
    QSet<QUuid> m_known;
    std::optional<KeychainError> m_problem;
    bool m_reading = false;
    // Work handed to runFirst() whose answer has not come in yet.
    int m_steps = 0;
    // When the reading under way has had its time, by the keyring's limit.
    QDeadlineTimer m_readingDeadline;
    std::vector<Waiter> m_waiters;
    QTimer m_waitLimit;
    bool m_resuming = false;
    // Shared with the reading under way: a newer reading or the end of this
    // object makes it stop between two keys.
    std::shared_ptr<std::atomic<quint64>> m_generation = std::make_shared<std::atomic<quint64>>(0);
    // Set when this object goes: the editor's questions not yet asked are
    // dropped (writes are still carried out).
    std::shared_ptr<std::atomic<bool>> m_closing = std::make_shared<std::atomic<bool>>(false);
    QThreadPool m_pool;
};

} // namespace qelt
