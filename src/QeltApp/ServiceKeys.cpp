#include "QeltApp/ServiceKeys.h"

#include "QeltCore/Unicode.h"
#include "QeltLLM/KeychainStore.h"

#include <QMetaObject>
#include <QScopedValueRollback>

namespace qelt
{

ServiceKeys::ServiceKeys(const ServiceStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    // One question at a time, in the order asked.
    m_pool.setMaxThreadCount(1);
    m_waitLimit.setSingleShot(true);
    connect(&m_waitLimit, &QTimer::timeout, this, &ServiceKeys::resumeWaiters);
}

ServiceKeys::~ServiceKeys()
{
    *m_closing = true;
    ++*m_generation;
    m_pool.waitForDone();
}

std::optional<ServiceKeys::Reading> ServiceKeys::read(
    const ServiceStore& store, const QList<QUuid>& ids, const std::atomic<quint64>& current, quint64 generation)
{
    Reading reading;
    reading.ids = ids;
    for (const QUuid& id : ids) {
        if (current.load() != generation) {
            return std::nullopt;
        }
        if (const std::optional<QString> key = store.apiKey(id)) {
            reading.keys.insert(id, *key);
        } else if (!reading.problem) {
            reading.problem = store.secrets().lastReadProblem();
        }
    }
    return reading;
}

void ServiceKeys::reload(const QList<ServiceInstance>& instances)
{
    QList<QUuid> ids;
    for (const ServiceInstance& instance : instances) {
        ids.append(instance.id);
    }
    const quint64 generation = ++*m_generation;
    if (m_store.secrets().answersAtOnce()) {
        m_reading = false;
        take(*read(m_store, ids, *m_generation, generation));
        return;
    }
    m_reading = true;
    Q_EMIT readingStarted();
    // Every key may take the keyring's limit; the questions queued before this
    // reading are not counted.
    extendWait(QDeadlineTimer(
        std::chrono::milliseconds(m_store.secrets().answerLimit() * std::max<qsizetype>(ids.size(), 1))));
    m_pool.start([this, store = m_store, ids, current = m_generation, generation] {
        std::optional<Reading> reading = read(store, ids, *current, generation);
        if (!reading) {
            return;
        }
        // This object waits for the pool before it goes, and a call posted to
        // it goes with it.
        QMetaObject::invokeMethod(
            this,
            [this, current, generation, reading = std::move(*reading)]() mutable {
                if (current->load() == generation) {
                    m_reading = false;
                    take(std::move(reading));
                }
            },
            Qt::QueuedConnection);
    });
}

void ServiceKeys::take(Reading reading)
{
    m_keys = std::move(reading.keys);
    m_known = QSet<QUuid>(reading.ids.cbegin(), reading.ids.cend());
    m_problem = reading.problem;
    Q_EMIT keysRead();
    // Keys still being moved over may yet change what is known.
    if (m_steps == 0) {
        resumeWaiters();
    }
}

void ServiceKeys::learn(const QUuid& id, const std::optional<QString>& key)
{
    const bool changed = !m_known.contains(id) || m_keys.value(id) != key.value_or(QString())
        || m_keys.contains(id) != key.has_value();
    m_known.insert(id);
    if (key) {
        m_keys.insert(id, *key);
    } else {
        m_keys.remove(id);
    }
    if (changed && !isReading()) {
        Q_EMIT keysRead();
    }
}

bool ServiceKeys::deferUntilRead(QObject* context, std::function<void()> then)
{
    if (!isReading() || m_resuming) {
        return false;
    }
    m_waiters.push_back(Waiter { QPointer<QObject>(context), std::move(then) });
    if (!m_waitLimit.isActive()) {
        m_waitLimit.start(std::chrono::milliseconds(std::max<qint64>(m_readingDeadline.remainingTime(), 0)));
    }
    return true;
}

void ServiceKeys::extendWait(QDeadlineTimer deadline)
{
    if (m_readingDeadline.deadlineNSecs() > deadline.deadlineNSecs() && isReading()) {
        return;
    }
    m_readingDeadline = deadline;
    if (m_waitLimit.isActive()) {
        m_waitLimit.start(std::chrono::milliseconds(std::max<qint64>(m_readingDeadline.remainingTime(), 0)));
    }
}

void ServiceKeys::runFirst(Step step, int questions)
{
    if (m_store.secrets().answersAtOnce()) {
        if (const std::function<void()> then = step()) {
            then();
        }
        return;
    }
    const bool wasReading = isReading();
    const QDeadlineTimer deadline(m_store.secrets().answerLimit() * std::max(questions, 1));
    ++m_steps;
    extendWait(deadline);
    if (!wasReading) {
        Q_EMIT readingStarted();
    }
    m_pool.start([this, closing = m_closing, step = std::move(step)] {
        // Not begun before this object went: it runs again at the next launch.
        std::function<void()> then = closing->load() ? std::function<void()>() : step();
        QMetaObject::invokeMethod(
            this, [this, then = std::move(then)] { stepDone(then); }, Qt::QueuedConnection);
    });
}

void ServiceKeys::stepDone(const std::function<void()>& then)
{
    --m_steps;
    if (then) {
        then();
    }
    if (isReading()) {
        return;
    }
    // Nothing read since: what is known stands, and whoever waited decides with it.
    Q_EMIT keysRead();
    resumeWaiters();
}

void ServiceKeys::resumeWaiters()
{
    m_waitLimit.stop();
    std::vector<Waiter> waiters = std::exchange(m_waiters, {});
    const QScopedValueRollback resuming(m_resuming, true);
    for (Waiter& waiter : waiters) {
        if (waiter.context) {
            waiter.then();
        }
    }
}

void ServiceKeys::readKey(const QUuid& id, QObject* context, std::function<void(KeyAnswer)> done)
{
    auto ask = [](const ServiceStore& store, const QUuid& service) {
        KeyAnswer answer { store.apiKey(service), std::nullopt };
        if (!answer.key) {
            answer.problem = store.secrets().lastReadProblem();
        }
        return answer;
    };
    auto answered = [this, id](const KeyAnswer& answer) {
        // A key read for the editor is as good as one read for a reading.
        if (!answer.problem) {
            learn(id, answer.key);
        }
    };
    if (m_store.secrets().answersAtOnce()) {
        const KeyAnswer answer = ask(m_store, id);
        answered(answer);
        done(answer);
        return;
    }
    m_pool.start([this, store = m_store, id, closing = m_closing, ask, answered, receiver = QPointer<QObject>(context),
                     done = std::move(done)]() mutable {
        // This object is going: nobody waits for the answer.
        if (closing->load()) {
            return;
        }
        KeyAnswer answer = ask(store, id);
        QMetaObject::invokeMethod(
            this,
            [answered, receiver = std::move(receiver), done = std::move(done), answer = std::move(answer)] {
                answered(answer);
                if (receiver) {
                    done(answer);
                }
            },
            Qt::QueuedConnection);
    });
}

ServiceKeys::WriteResult ServiceKeys::write(
    const ServiceStore& store, const QUuid& id, const std::optional<QString>& key)
{
    if (WriteResult stored = store.setAPIKey(key, id); !stored) {
        return stored;
    }
    // Done only when the keyring gives back what was written.
    const QString trimmed = key ? unicode::trimmed(*key) : QString();
    const std::optional<QString> back = store.apiKey(id);
    const bool faithful = trimmed.isEmpty() ? !back.has_value() : back == trimmed;
    if (!faithful) {
        const std::optional<KeychainError> problem = store.secrets().lastReadProblem();
        return std::unexpected(ServiceStore::Error {
            ServiceStore::Error::Kind::secrets, problem.value_or(KeychainError { KeychainStore::internalError }) });
    }
    return {};
}

void ServiceKeys::writeKey(
    const QUuid& id, const std::optional<QString>& key, QObject* context, std::function<void(WriteResult)> done)
{
    const QString trimmed = key ? unicode::trimmed(*key) : QString();
    const std::optional<QString> written = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    auto finished = [this, id, written](const WriteResult& result) {
        if (result) {
            learn(id, written);
        }
    };
    if (m_store.secrets().answersAtOnce()) {
        const WriteResult result = write(m_store, id, key);
        finished(result);
        done(result);
        return;
    }
    // A write is carried out even when this object goes meanwhile: what the
    // user typed is not dropped.
    m_pool.start([this, store = m_store, id, key, finished, receiver = QPointer<QObject>(context),
                     done = std::move(done)]() mutable {
        WriteResult result = write(store, id, key);
        QMetaObject::invokeMethod(
            this,
            [finished, receiver = std::move(receiver), done = std::move(done), result = std::move(result)] {
                finished(result);
                if (receiver) {
                    done(result);
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace qelt
