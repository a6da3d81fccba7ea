#pragma once

// Writes history rows without losing them to a busy database. record() writes
// the row at once when the database is free and nothing waits before it, and
// never waits for the database itself: while another process holds it (an
// exclusive transaction, a long write), the rows wait in memory and a thread
// of the recorder's own writes them, in order, as soon as it is free again.
// Only what cannot be kept is dropped, and every row dropped is logged: a row
// that the database refuses for itself (it cannot be encoded) and the oldest
// rows once more than `maxPending` wait. The rows still waiting when the
// recorder is destroyed (the program ends while another holds the database)
// go to a small file, `keepFile`, and the next recorder over that file writes
// them first, removing the file once they are in; without a file, or when it
// cannot be written, they are dropped and logged.

#include "QeltStore/HistoryRepository.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qelt
{

class HistoryRecorder
{
public:
    struct Options {
        // How long a busy database rests before the waiting rows are tried again.
        std::chrono::milliseconds retryEvery { 5000 };
        // Rows kept in memory at most while the database cannot take them.
        qsizetype maxPending = 1000;
    };

    explicit HistoryRecorder(QeltDatabasePtr database);
    // keepFile: where the rows still waiting at the end are kept for the
    // next run; empty: nowhere.
    HistoryRecorder(QeltDatabasePtr database, Options options, QString keepFile = {});
    // Tries the waiting rows once more, then keeps the rest in keepFile, or
    // logs them as dropped.
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // Writes the row, or queues it; never waits for the database.
    void record(HistoryEntry entry);

    // Called after each row is written, on the thread that wrote it (the
    // caller's or the recorder's).
    void setOnWritten(std::function<void(const HistoryEntry&)> onWritten);

    // Told (on the recorder's thread) when rows start to wait for the
    // database, which is once a write of them has waited the database's
    // whole busy time in vain, and when the database takes them again.
    void setOnWaiting(std::function<void(bool)> onWaiting);

    // Rows queued and not yet written.
    qsizetype pendingCount() const;

private:
    // Queues the rows a recorder before this one kept in keepFile.
    void takeKept();
    // Keeps the rows still waiting in keepFile; false when they are lost.
    bool keepPending();
    // A row left the front of the queue: once every kept row has, their file goes.
    void leftFrontLocked();
    void setWaitingLocked(bool waiting, std::unique_lock<std::mutex>& lock);
    void run(std::stop_token stop);
    // Writes the waiting rows in order until one fails for a reason worth
    // waiting out; false when the database was busy.
    bool writePending(std::unique_lock<std::mutex>& lock);

    HistoryRepository m_repository;
    Options m_options;
    QString m_keepFile;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<HistoryEntry> m_pending;
    std::function<void(const HistoryEntry&)> m_onWritten;
    std::function<void(bool)> m_onWaiting;
    int m_writing = 0; // rows being written now
    bool m_waiting = false; // the database was busy at the last try
    qsizetype m_keptLeft = 0; // rows from keepFile at the front of the queue
    bool m_keepFileUnreadable = false; // never replaced: it may hold rows
    std::jthread m_thread;
};

} // namespace qelt
