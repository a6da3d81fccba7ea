#include "QeltStore/HistoryRecorder.h"

#include "QeltCore/Json.h"
#include "QeltCore/Log.h"
#include "QeltCore/SafeFiles.h"

#include <QFile>

namespace qelt
{

namespace
{

// Failures that pass: another connection holds the database, or the disk is
// full for now. Everything else is about the row itself.
bool worthWaiting(const StoreError& error)
{
    return error.kind == StoreError::Kind::locked || error.kind == StoreError::Kind::diskFull
        || error.kind == StoreError::Kind::ioError;
}

QString describe(const HistoryEntry& entry)
{
    return entry.channel + QStringLiteral(" ") + entry.ts.toString(Qt::ISODateWithMs);
}

} // namespace

HistoryRecorder::HistoryRecorder(QeltDatabasePtr database)
    : HistoryRecorder(std::move(database), Options {})
{
}

HistoryRecorder::HistoryRecorder(QeltDatabasePtr database, Options options, QString keepFile)
    : m_repository(std::move(database))
    , m_options(options)
    , m_keepFile(std::move(keepFile))
{
    takeKept();
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

HistoryRecorder::~HistoryRecorder()
{
    m_thread.request_stop();
    m_wake.notify_all();
    m_thread.join();
    std::unique_lock lock(m_mutex);
    // Whoever listened may be going too: the last try tells no one.
    m_onWaiting = nullptr;
    if (!m_pending.empty()) {
        (void)writePending(lock);
    }
    if (!m_pending.empty() && !keepPending()) {
        log::write(
            QStringLiteral("⚠️ %1 条历史记录没能写入数据库（数据库一直被占用），已丢弃")
                .arg(m_pending.size()));
    }
}

void HistoryRecorder::takeKept()
{
    const QString& path = m_keepFile;
    if (path.isEmpty() || !QFile::exists(path)) {
        return;
    }
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = opened ? file.readAll() : QByteArray();
    const std::optional<json::OrderedJson> kept
        = opened && file.error() == QFileDevice::NoError ? json::parse(bytes) : std::nullopt;
    if (!kept || !kept->is_array()) {
        // It may still hold rows: left as it is, and never written over.
        m_keepFileUnreadable = true;
        log::write(
            QStringLiteral("⚠️ 上次留下的历史记录文件无法读取，原样保留：%1").arg(path));
        return;
    }
    for (const json::OrderedJson& row : *kept) {
        StoreResult<HistoryEntry> entry = HistoryEntry::fromJson(row);
        if (!entry) {
            log::write(QStringLiteral("⚠️ 上次留下的一条历史记录无法读取，已跳过：%1")
                           .arg(entry.error().description()));
            continue;
        }
        m_pending.push_back(std::move(*entry));
    }
    m_keptLeft = static_cast<qsizetype>(m_pending.size());
    log::write(QStringLiteral("上次运行留下 %1 条没写入数据库的历史记录，现在补写").arg(m_keptLeft));
    if (m_keptLeft == 0) {
        QFile::remove(path);
    }
}

bool HistoryRecorder::keepPending()
{
    if (m_keepFile.isEmpty() || m_keepFileUnreadable) {
        return false;
    }
    json::OrderedJson rows = json::OrderedJson::array();
    for (const HistoryEntry& entry : m_pending) {
        json::OrderedJson row = entry.toJson();
        // To the millisecond, as the row would have been stored.
        row["ts"] = json::str(entry.ts.toUTC().toString(Qt::ISODateWithMs));
        rows.push_back(std::move(row));
    }
    if (auto written = files::replace(m_keepFile, json::dump(rows)); !written) {
        log::write(written.error());
        return false;
    }
    log::write(QStringLiteral("%1 条历史记录没能写入数据库（数据库一直被占用），已暂存到 %2，下次启动时补写")
                   .arg(m_pending.size())
                   .arg(m_keepFile));
    return true;
}

void HistoryRecorder::leftFrontLocked()
{
    if (m_keptLeft > 0 && --m_keptLeft == 0) {
        QFile::remove(m_keepFile);
    }
}

void HistoryRecorder::setWaitingLocked(bool waiting, std::unique_lock<std::mutex>& lock)
{
    if (m_waiting == waiting) {
        return;
    }
    m_waiting = waiting;
    if (auto onWaiting = m_onWaiting) {
        lock.unlock();
        onWaiting(waiting);
        lock.lock();
    }
}

void HistoryRecorder::record(HistoryEntry entry)
{
    {
        std::unique_lock lock(m_mutex);
        if (m_pending.empty() && m_writing == 0) {
            // Nothing waits before it: written now unless the database is held.
            ++m_writing;
            lock.unlock();
            const StoreResult<void> written = m_repository.recordWithoutWaiting(entry);
            lock.lock();
            --m_writing;
            if (written) {
                auto onWritten = m_onWritten;
                lock.unlock();
                if (onWritten) {
                    onWritten(entry);
                }
                return;
            }
            if (!worthWaiting(written.error())) {
                log::write(QStringLiteral("⚠️ 历史记录无法写入，已丢弃 %1：%2")
                               .arg(describe(entry), written.error().description()));
                return;
            }
        }
        m_pending.push_back(std::move(entry));
        while (m_pending.size() > static_cast<std::size_t>(std::max<qsizetype>(m_options.maxPending, 1))) {
            log::write(QStringLiteral("⚠️ 等待写入的历史记录过多，丢弃最早的一条：%1")
                           .arg(describe(m_pending.front())));
            m_pending.pop_front();
            leftFrontLocked();
        }
    }
    m_wake.notify_all();
}

void HistoryRecorder::setOnWritten(std::function<void(const HistoryEntry&)> onWritten)
{
    std::lock_guard lock(m_mutex);
    m_onWritten = std::move(onWritten);
}

void HistoryRecorder::setOnWaiting(std::function<void(bool)> onWaiting)
{
    std::lock_guard lock(m_mutex);
    m_onWaiting = std::move(onWaiting);
}

qsizetype HistoryRecorder::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<qsizetype>(m_pending.size()) + m_writing;
}

bool HistoryRecorder::writePending(std::unique_lock<std::mutex>& lock)
{
    while (!m_pending.empty()) {
        HistoryEntry entry = std::move(m_pending.front());
        m_pending.pop_front();
        ++m_writing;
        lock.unlock();
        const StoreResult<void> written = m_repository.record(entry);
        lock.lock();
        --m_writing;
        if (written) {
            leftFrontLocked();
            if (m_waiting) {
                log::write(QStringLiteral("数据库又能写入了，留在内存里的历史记录正在补写"));
                setWaitingLocked(false, lock);
            }
            if (m_onWritten) {
                auto onWritten = m_onWritten;
                lock.unlock();
                onWritten(entry);
                lock.lock();
            }
            continue;
        }
        if (worthWaiting(written.error())) {
            m_pending.push_front(std::move(entry));
            if (!m_waiting) {
                log::write(QStringLiteral("历史记录暂时无法写入，%1 条留在内存里稍后再写：%2")
                               .arg(m_pending.size())
                               .arg(written.error().description()));
                setWaitingLocked(true, lock);
            }
            return false;
        }
        leftFrontLocked();
        log::write(QStringLiteral("⚠️ 历史记录无法写入，已丢弃 %1：%2")
                       .arg(describe(entry), written.error().description()));
    }
    return true;
}

void HistoryRecorder::run(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        m_wake.wait(lock, stop, [this] { return !m_pending.empty(); });
        if (stop.stop_requested()) {
            return;
        }
        if (!writePending(lock)) {
            // Busy: rest, but take new rows and a stop request at once.
            const std::size_t waiting = m_pending.size();
            m_wake.wait_for(lock, stop, m_options.retryEvery, [&] { return m_pending.size() != waiting; });
        }
    }
}

} // namespace qelt
