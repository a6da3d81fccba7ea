// History rows while another process holds the database: a real database
// file and a second SQLite connection that holds an exclusive transaction.
#include "StoreTestSupport.h"

#include "QeltStore/HistoryRecorder.h"

#include "common/TestEnvironment.h"
#include "common/WaitUntil.h"

#include <QTimeZone>

#include <chrono>
#include <thread>

using namespace qelt;
using namespace std::chrono_literals;

namespace
{

HistoryEntry entryFor(const QString& input)
{
    HistoryEntry entry;
    entry.ts = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 891), QTimeZone::utc());
    entry.channel = QStringLiteral("translate");
    entry.input = input;
    entry.output = QStringLiteral("out");
    entry.service = QStringLiteral("svc");
    entry.llmMs = 10;
    return entry;
}

// A second connection to the same file that holds its write lock.
class Holder
{
public:
    explicit Holder(const QString& path)
    {
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &m_handle), SQLITE_OK);
        EXPECT_EQ(
            sqlite3_exec(m_handle, "BEGIN EXCLUSIVE; DELETE FROM settings;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~Holder()
    {
        release();
    }
    void release()
    {
        if (m_handle) {
            sqlite3_exec(m_handle, "COMMIT;", nullptr, nullptr, nullptr);
            sqlite3_close(m_handle);
            m_handle = nullptr;
        }
    }

private:
    sqlite3* m_handle = nullptr;
};

QStringList inputs(const QString& path)
{
    return test::rawQuery(path, QStringLiteral("SELECT input FROM history ORDER BY id"));
}

} // namespace

class HistoryRecorderTest : public test::TempDatabaseTest
{
};

TEST_F(HistoryRecorderTest, AWriteWaitsOutAShortLockInsteadOfFailing)
{
    Holder holder(dbPath());
    std::jthread releaser([&] {
        std::this_thread::sleep_for(300ms);
        holder.release();
    });
    auto written = HistoryRepository(db).record(entryFor(QStringLiteral("a")));
    EXPECT_TRUE(written.has_value()) << written.error().description().toStdString();
    releaser.join();
    EXPECT_EQ(inputs(dbPath()), QStringList { "a" });
}

TEST_F(HistoryRecorderTest, AFreeDatabaseTakesTheRowBeforeRecordReturns)
{
    HistoryRecorder recorder(db);
    QStringList written;
    recorder.setOnWritten([&](const HistoryEntry& entry) { written << entry.input; });
    recorder.record(entryFor(QStringLiteral("now")));
    EXPECT_EQ(recorder.pendingCount(), 0);
    EXPECT_EQ(written, QStringList { "now" });
    EXPECT_EQ(inputs(dbPath()), QStringList { "now" });
}

TEST_F(HistoryRecorderTest, RecordNeverWaitsForAHeldDatabase)
{
    Holder holder(dbPath());
    HistoryRecorder recorder(db, HistoryRecorder::Options { .retryEvery = 10s, .maxPending = 10 });
    const auto before = std::chrono::steady_clock::now();
    recorder.record(entryFor(QStringLiteral("queued")));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(DatabaseQueue::kBusyTimeoutMs / 2));
    EXPECT_EQ(recorder.pendingCount(), 1);
    holder.release();
    ASSERT_TRUE(test::waitUntil([&] { return recorder.pendingCount() == 0; }, 3 * DatabaseQueue::kBusyTimeoutMs));
    EXPECT_EQ(inputs(dbPath()), QStringList { "queued" });
}

TEST_F(HistoryRecorderTest, RowsWaitInMemoryWhileTheDatabaseIsHeldAndAreWrittenInOrderAfter)
{
    test::LogCapture capture;
    Holder holder(dbPath());
    HistoryRecorder recorder(db, HistoryRecorder::Options { .retryEvery = 50ms, .maxPending = 100 });
    QStringList written;
    std::mutex writtenMutex;
    recorder.setOnWritten([&](const HistoryEntry& entry) {
        std::lock_guard lock(writtenMutex);
        written << entry.input;
    });
    for (const char* input : { "first", "second", "third" }) {
        recorder.record(entryFor(QString::fromLatin1(input)));
    }
    ASSERT_TRUE(test::waitUntil(
        [&] { return capture.contains(QStringLiteral("历史记录暂时无法写入")); }, 3 * DatabaseQueue::kBusyTimeoutMs));
    EXPECT_EQ(recorder.pendingCount(), 3);
    EXPECT_TRUE(inputs(dbPath()).isEmpty());

    holder.release();
    ASSERT_TRUE(test::waitUntil([&] { return recorder.pendingCount() == 0; }, 3 * DatabaseQueue::kBusyTimeoutMs));
    EXPECT_EQ(inputs(dbPath()), (QStringList { "first", "second", "third" }));
    std::lock_guard lock(writtenMutex);
    EXPECT_EQ(written, (QStringList { "first", "second", "third" }));
}

TEST_F(HistoryRecorderTest, WhatCannotBeKeptIsLogged)
{
    test::LogCapture capture;
    {
        Holder holder(dbPath());
        HistoryRecorder recorder(db, HistoryRecorder::Options { .retryEvery = 50ms, .maxPending = 2 });
        for (const char* input : { "one", "two", "three" }) {
            recorder.record(entryFor(QString::fromLatin1(input)));
        }
        ASSERT_TRUE(test::waitUntil([&] { return capture.contains(QStringLiteral("历史记录暂时无法写入")); },
            3 * DatabaseQueue::kBusyTimeoutMs));
        // The holder keeps the database to the end: the recorder gives up
        // the rows it still has and says so.
    }
    EXPECT_TRUE(inputs(dbPath()).isEmpty());
    EXPECT_TRUE(capture.contains(QStringLiteral("丢弃最早的一条"))) << capture.lines().join(u'\n').toStdString();
    EXPECT_TRUE(capture.contains(QStringLiteral("条历史记录没能写入数据库")))
        << capture.lines().join(u'\n').toStdString();

    // A row the database refuses for itself is dropped with its own line,
    // and the rows after it are still written.
    HistoryRecorder recorder(db);
    HistoryEntry bad = entryFor(QStringLiteral("bad"));
    bad.ts = QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc());
    recorder.record(bad);
    recorder.record(entryFor(QStringLiteral("good")));
    ASSERT_TRUE(test::waitUntil([&] { return recorder.pendingCount() == 0; }));
    EXPECT_EQ(inputs(dbPath()), QStringList { "good" });
    EXPECT_TRUE(capture.contains(QStringLiteral("历史记录无法写入，已丢弃")))
        << capture.lines().join(u'\n').toStdString();
}
