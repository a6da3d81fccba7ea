#pragma once

// Writes history rows without losing them to a busy database. record() writes
// the row at once when the database is free and nothing waits before it, and
// never waits for the database itself: while another process holds it (an
// exclusive transaction, a long write), the rows wait in memory and a thread
// of the recorder's own writes them, in order, as soon as it is free again.
// Only what cannot be kept is dropped, and every row dropped is logged: a row
// that the database refuses for itself (it cannot be encoded), the oldest
// rows once more than `maxPending` wait, and the rows still waiting when the
// recorder is destroyed.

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
    HistoryRecorder(QeltDatabasePtr database, Options options);
    // Tries the waiting rows once more, then logs the ones it had to drop.
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // Writes the row, or queues it; never waits for the database.
    void record(HistoryEntry entry);

    // Called after each row is written, on the thread that wrote it (the
    // caller's or the recorder's).
    void setOnWritten(std::function<void(const HistoryEntry&)> onWritten);

    // Rows queued and not yet written.
    qsizetype pendingCount() const;

private:
    void run(std::stop_token stop);
    // Writes the waiting rows in order until one fails for a reason worth
    // waiting out; false when the database was busy.
    bool writePending(std::unique_lock<std::mutex>& lock);

    HistoryRepository m_repository;
    Options m_options;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<HistoryEntry> m_pending;
    std::function<void(const HistoryEntry&)> m_onWritten;
    int m_writing = 0; // rows being written now
    bool m_waiting = false; // the database was busy at the last try
    std::jthread m_thread;
};

} // namespace qelt
