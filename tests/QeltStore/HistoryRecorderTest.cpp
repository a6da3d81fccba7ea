// History rows while another process holds the database: a real database
// file and a second SQLite connection that holds an exclusive transaction.
#include "StoreTestSupport.h"

#include "QeltStore/HistoryRecorder.h"

#include "common/TestEnvironment.h"
#include "common/WaitUntil.h"

#include <QFile>
#include <QList>
#include <QTimeZone>

#include <chrono>
#include <mutex>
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
        // More than the two it keeps waiting and the one its thread may be
        // trying to write meanwhile, however soon that thread runs.
        for (const char* input : { "one", "two", "three", "four" }) {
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

// The program ends (SIGTERM at logout) while another connection still holds
// the database: the rows that waited are kept in a small file instead of
// being dropped, and the next recorder over that file (the next launch)
// writes them first, in order, before a row of its own, then removes it.
// Whoever listens is told when rows start waiting and when they are in.
TEST_F(HistoryRecorderTest, RowsStillWaitingAtTheEndAreKeptForTheNextRecorder)
{
    test::LogCapture capture;
    const QString kept = dir.filePath(QStringLiteral("history-pending.json"));
    const HistoryRecorder::Options options { .retryEvery = 50ms, .maxPending = 100 };
    std::mutex toldMutex;
    QList<bool> told;
    const auto listen = [&](HistoryRecorder& recorder) {
        recorder.setOnWaiting([&](bool waiting) {
            std::lock_guard lock(toldMutex);
            told.append(waiting);
        });
    };
    const auto toldSoFar = [&] {
        std::lock_guard lock(toldMutex);
        return told;
    };
    {
        Holder holder(dbPath());
        HistoryRecorder recorder(db, options, kept);
        listen(recorder);
        for (const char* input : { "first", "second" }) {
            recorder.record(entryFor(QString::fromLatin1(input)));
        }
        ASSERT_TRUE(test::waitUntil([&] { return !toldSoFar().isEmpty(); }, 3 * DatabaseQueue::kBusyTimeoutMs));
        EXPECT_EQ(toldSoFar(), QList<bool> { true });
    }
    EXPECT_TRUE(inputs(dbPath()).isEmpty());
    ASSERT_TRUE(QFile::exists(kept)) << capture.lines().join(u'\n').toStdString();
    EXPECT_FALSE(capture.contains(QStringLiteral("已丢弃"))) << capture.lines().join(u'\n').toStdString();

    told.clear();
    {
        HistoryRecorder recorder(db, options, kept);
        listen(recorder);
        recorder.record(entryFor(QStringLiteral("third")));
        ASSERT_TRUE(test::waitUntil([&] { return recorder.pendingCount() == 0; }, 3 * DatabaseQueue::kBusyTimeoutMs));
    }
    EXPECT_EQ(inputs(dbPath()), (QStringList { "first", "second", "third" }));
    EXPECT_EQ(test::rawQuery(dbPath(), QStringLiteral("SELECT ts FROM history ORDER BY id LIMIT 1")),
        QStringList { "2025-03-04 05:06:07.891" });
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_TRUE(toldSoFar().isEmpty());

    // Held again, then free before the end: told both ways, and nothing is kept.
    {
        HistoryRecorder recorder(db, options, kept);
        listen(recorder);
        {
            Holder holder(dbPath());
            recorder.record(entryFor(QStringLiteral("fourth")));
            ASSERT_TRUE(test::waitUntil([&] { return !toldSoFar().isEmpty(); }, 3 * DatabaseQueue::kBusyTimeoutMs));
        }
        ASSERT_TRUE(test::waitUntil([&] { return toldSoFar().size() == 2; }, 3 * DatabaseQueue::kBusyTimeoutMs));
        EXPECT_EQ(toldSoFar(), (QList<bool> { true, false }));
    }
    EXPECT_EQ(inputs(dbPath()).size(), 4);
    EXPECT_FALSE(QFile::exists(kept));
}

// A kept file that cannot be read may still hold rows: it is left exactly as
// it is and never written over; the rows of this run that cannot be written
// are then dropped, and the log says so.
TEST_F(HistoryRecorderTest, AnUnreadableKeptFileIsLeftAsItIs)
{
    test::LogCapture capture;
    const QString kept = dir.filePath(QStringLiteral("history-pending.json"));
    const QByteArray damaged = "[{\"ts\": \"2025-03-04T05:06:07Z\", \"chan";
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    {
        Holder holder(dbPath());
        HistoryRecorder recorder(db, { .retryEvery = 50ms, .maxPending = 100 }, kept);
        recorder.record(entryFor(QStringLiteral("held")));
        ASSERT_TRUE(test::waitUntil([&] { return capture.contains(QStringLiteral("历史记录暂时无法写入")); },
            3 * DatabaseQueue::kBusyTimeoutMs));
    }
    EXPECT_EQ(test::fileBytes(kept), damaged);
    EXPECT_TRUE(capture.contains(QStringLiteral("上次留下的历史记录文件无法读取")))
        << capture.lines().join(u'\n').toStdString();
    EXPECT_TRUE(capture.contains(QStringLiteral("条历史记录没能写入数据库（数据库一直被占用），已丢弃")))
        << capture.lines().join(u'\n').toStdString();
}
