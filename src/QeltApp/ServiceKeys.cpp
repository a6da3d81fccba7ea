#include "QeltApp/ServiceKeys.h"

#include <QMetaObject>

namespace qelt
{

ServiceKeys::ServiceKeys(const ServiceStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    // One reading at a time, in the order asked.
    m_pool.setMaxThreadCount(1);
}

ServiceKeys::~ServiceKeys()
{
    ++*m_generation;
    m_pool.waitForDone();
}

std::optional<ServiceKeys::Reading> ServiceKeys::read(
    const ServiceStore& store, const QList<QUuid>& ids, const std::atomic<quint64>& current, quint64 generation)
{
    Reading reading;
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
    m_problem = reading.problem;
    Q_EMIT keysRead();
}

} // namespace qelt
