#include "StoreTestSupport.h"

#include "QeltStore/HistoryRepository.h"
#include "QeltStore/QeltDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace qelt
{
namespace
{

using test::fileBytes;
using test::folderEntries;
using test::rawExecute;
using test::rawQuery;

// Columns as PRAGMA table_info reports them: name|type|notnull|default|pk.
struct TableCase {
    const char* table;
    QStringList columns;
};

const TableCase kTables[] = {
    { "settings", { "key|TEXT|1|NULL|1", "value|TEXT|1|NULL|0", "updated_at|DATETIME|1|NULL|0" } },
    { "glossary",
        { "id|INTEGER|0|NULL|1", "term|TEXT|1|NULL|0", "translation|TEXT|1|''|0", "note|TEXT|0|NULL|0",
            "enabled|BOOLEAN|1|1|0", "created_at|DATETIME|1|NULL|0" } },
    { "rules_user_state",
        { "rule_id|TEXT|1|NULL|1", "enabled|BOOLEAN|1|1|0", "weight_override|DOUBLE|0|NULL|0",
            "updated_at|DATETIME|1|NULL|0" } },
    { "feedback",
        { "id|INTEGER|0|NULL|1", "ts|DATETIME|1|NULL|0", "event|TEXT|1|NULL|0", "rule_id|TEXT|0|NULL|0",
            "app_bundle|TEXT|0|NULL|0", "url_host|TEXT|0|NULL|0", "lang|TEXT|0|NULL|0", "len_bucket|TEXT|0|NULL|0",
            "latency_ms|INTEGER|0|NULL|0", "edit_diff|TEXT|0|NULL|0" } },
    { "history",
        { "id|INTEGER|0|NULL|1", "ts|DATETIME|1|NULL|0", "channel|TEXT|1|NULL|0", "input|TEXT|1|NULL|0",
            "output|TEXT|1|NULL|0", "service|TEXT|1|NULL|0", "app_name|TEXT|0|NULL|0", "llm_ms|INTEGER|1|NULL|0",
            "write_path|TEXT|0|NULL|0", "image_name|TEXT|0|NULL|0" } },
};

void expectFullSchema(const QString& path)
{
    for (const TableCase& table : kTables) {
        SCOPED_TRACE(table.table);
        const QStringList columns = rawQuery(path,
            QStringLiteral("SELECT name, type, \"notnull\", IFNULL(dflt_value, 'NULL'), pk FROM "
                           "pragma_table_info('%1') ORDER BY cid")
                .arg(QLatin1String(table.table)));
        EXPECT_EQ(columns, table.columns);
    }
    // Only our tables (and SQLite's own sequence table) exist; no triggers, no views.
    EXPECT_EQ(rawQuery(path,
                  QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('table','trigger','view') "
                                 "ORDER BY name")),
        (QStringList { "table|feedback", "table|glossary", "table|history", "table|qelt_migrations",
            "table|rules_user_state", "table|settings", "table|sqlite_sequence" }));
    // Plain indexes on one column each: name|unique|partial|column.
    EXPECT_EQ(rawQuery(path,
                  QStringLiteral("SELECT il.name, il.\"unique\", il.partial, ii.name FROM sqlite_master m, "
                                 "pragma_index_list(m.name) il, pragma_index_info(il.name) ii WHERE m.type = 'table' "
                                 "AND il.origin = 'c' ORDER BY il.name")),
        (QStringList { "idx_feedback_rule|0|0|rule_id", "idx_feedback_ts|0|0|ts", "idx_history_ts|0|0|ts" }));
    // Autoincrement ids, unique glossary terms.
    EXPECT_EQ(rawQuery(path, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%AUTOINCREMENT%'")),
        QStringList { "3" });
    EXPECT_EQ(rawQuery(path,
                  QStringLiteral("SELECT il.\"unique\", ii.name FROM pragma_index_list('glossary') il, "
                                 "pragma_index_info(il.name) ii")),
        QStringList { "1|term" });
    // No table declares foreign keys.
    EXPECT_EQ(rawQuery(path,
                  QStringLiteral("SELECT COUNT(*) FROM sqlite_master m, pragma_foreign_key_list(m.name) "
                                 "WHERE m.type = 'table'")),
        QStringList { "0" });
    EXPECT_EQ(rawQuery(path, QStringLiteral("SELECT identifier FROM qelt_migrations ORDER BY rowid")),
        (QStringList { "v1", "v2-history", "v3-history-image" }));
}

// Opens the database at the path, records one history entry on the channel
// and closes the database again.
void recordOneEntry(const QString& path, const QString& channel)
{
    auto opened = QeltDatabase::open(path);
    ASSERT_TRUE(opened.has_value());
    HistoryEntry entry;
    entry.ts = QDateTime::currentDateTimeUtc();
    entry.channel = channel;
    ASSERT_TRUE(HistoryRepository(*opened).record(entry).has_value());
}

// The schema as the version before screenshots wrote it: "v1" and
// "v2-history" applied and recorded.
const char* const kSchemaBeforeImages
    = "CREATE TABLE qelt_migrations (identifier TEXT NOT NULL PRIMARY KEY);"
      "CREATE TABLE \"settings\" (\"key\" TEXT NOT NULL PRIMARY KEY, \"value\" TEXT NOT NULL, \"updated_at\" DATETIME "
      "NOT NULL);"
      "CREATE TABLE \"glossary\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"term\" TEXT NOT NULL UNIQUE, "
      "\"translation\" TEXT NOT NULL DEFAULT '', \"note\" TEXT, \"enabled\" BOOLEAN NOT NULL DEFAULT 1, \"created_at\" "
      "DATETIME NOT NULL);"
      "CREATE TABLE \"rules_user_state\" (\"rule_id\" TEXT NOT NULL PRIMARY KEY, \"enabled\" BOOLEAN NOT NULL DEFAULT "
      "1, "
      "\"weight_override\" DOUBLE, \"updated_at\" DATETIME NOT NULL);"
      "CREATE TABLE \"feedback\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"ts\" DATETIME NOT NULL, \"event\" TEXT "
      "NOT "
      "NULL, \"rule_id\" TEXT, \"app_bundle\" TEXT, \"url_host\" TEXT, \"lang\" TEXT, \"len_bucket\" TEXT, "
      "\"latency_ms\" INTEGER, \"edit_diff\" TEXT);"
      "CREATE INDEX \"idx_feedback_ts\" ON \"feedback\"(\"ts\");"
      "CREATE INDEX \"idx_feedback_rule\" ON \"feedback\"(\"rule_id\");"
      "CREATE TABLE \"history\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"ts\" DATETIME NOT NULL, \"channel\" TEXT "
      "NOT NULL, \"input\" TEXT NOT NULL, \"output\" TEXT NOT NULL, \"service\" TEXT NOT NULL, \"app_name\" TEXT, "
      "\"llm_ms\" INTEGER NOT NULL, \"write_path\" TEXT);"
      "CREATE INDEX \"idx_history_ts\" ON \"history\"(\"ts\");"
      "INSERT INTO qelt_migrations VALUES ('v1'), ('v2-history');"
      "INSERT INTO history (ts, channel, input, output, service, app_name, llm_ms, write_path) VALUES "
      "('2024-05-06 07:08:09.123', '翻译', 'hello', '你好', 'svc', 'Mail', 42, NULL);";

TEST(QeltDatabaseTest, FirstLaunchCreatesFolderFileAndFullSchemaInWriteAheadMode)
{
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    auto location = QeltDatabase::defaultURL();
    auto opened = QeltDatabase::openDefault();
    qputenv("HOME", savedHome);

    ASSERT_TRUE(location.has_value());
    EXPECT_TRUE(location->startsWith(home.path())) << location->toStdString();
    EXPECT_TRUE(location->endsWith(QStringLiteral("/Qelt/qelt.db")));
    ASSERT_TRUE(opened.has_value()) << opened.error().description().toStdString();
    ASSERT_TRUE(QFile::exists(*location));
    expectFullSchema(*location);
    EXPECT_EQ(rawQuery(*location, QStringLiteral("PRAGMA journal_mode")), QStringList { "wal" });
}

TEST(QeltDatabaseTest, OlderDatabaseRunsOnlyTheMissingMigrationAndKeepsItsRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qelt.db"));
    ASSERT_EQ(rawExecute(path, QString::fromUtf8(kSchemaBeforeImages)), QString());

    auto opened = QeltDatabase::open(path);
    ASSERT_TRUE(opened.has_value()) << opened.error().description().toStdString();
    expectFullSchema(path);
    auto rows = HistoryRepository(*opened).all();
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().input, QStringLiteral("hello"));
    EXPECT_EQ(rows->front().appName, QStringLiteral("Mail"));
    EXPECT_EQ(rows->front().imageName, std::nullopt);
    EXPECT_EQ(rows->front().ts, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123), QTimeZone::utc()));
}

TEST(QeltDatabaseTest, UpToDateDatabaseIsLeftUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qelt.db"));
    {
        auto opened = QeltDatabase::open(path);
        ASSERT_TRUE(opened.has_value());
    }
    const QByteArray before = fileBytes(path);
    const QStringList versionBefore = rawQuery(path, QStringLiteral("PRAGMA schema_version"));
    {
        auto reopened = QeltDatabase::open(path);
        ASSERT_TRUE(reopened.has_value()) << reopened.error().description().toStdString();
    }
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(rawQuery(path, QStringLiteral("PRAGMA schema_version")), versionBefore);
}

TEST(QeltDatabaseTest, InMemoryDatabasesAreMigratedAndIndependent)
{
    auto first = QeltDatabase::inMemory();
    auto second = QeltDatabase::inMemory();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    HistoryEntry entry;
    entry.ts = QDateTime::currentDateTimeUtc();
    entry.channel = QStringLiteral("translate");
    ASSERT_TRUE(HistoryRepository(*first).record(entry).has_value());
    EXPECT_EQ(HistoryRepository(*first).count().value_or(-1), 1);
    EXPECT_EQ(HistoryRepository(*second).count().value_or(-1), 0);
}

class DatabaseDefaultsTest : public test::TempDatabaseTest
{
};

TEST_F(DatabaseDefaultsTest, ColumnDefaultsFillOmittedValues)
{
    auto done = db->queue().write([](Connection& c) -> StoreResult<void> {
        if (auto a = c.execute(QStringLiteral("INSERT INTO glossary (term, created_at) VALUES (?, ?)"),
                { sql::value("API"), sql::value(QDateTime::currentDateTimeUtc()) });
            !a) {
            return a;
        }
        return c.execute(QStringLiteral("INSERT INTO rules_user_state (rule_id, updated_at) VALUES (?, ?)"),
            { sql::value("r1"), sql::value(QDateTime::currentDateTimeUtc()) });
    });
    ASSERT_TRUE(done.has_value()) << done.error().description().toStdString();
    EXPECT_EQ(rawQuery(dbPath(), QStringLiteral("SELECT quote(translation), enabled, quote(note) FROM glossary")),
        QStringList { "''|1|NULL" });
    EXPECT_EQ(rawQuery(dbPath(), QStringLiteral("SELECT enabled, quote(weight_override) FROM rules_user_state")),
        QStringList { "1|NULL" });
}

TEST_F(DatabaseDefaultsTest, DatesAreUtcTextWithMillisecondsAndBooleansIntegers)
{
    const QDateTime local(QDate(2025, 1, 2), QTime(23, 30, 0, 7), QTimeZone(3600));
    ASSERT_TRUE(db->queue()
                    .write([&](Connection& c) {
                        return c.execute(
                            QStringLiteral("INSERT INTO glossary (term, enabled, created_at) VALUES (?, ?, ?)"),
                            { sql::value("k"), sql::value(false), sql::value(local) });
                    })
                    .has_value());
    EXPECT_EQ(rawQuery(dbPath(),
                  QStringLiteral("SELECT enabled, typeof(enabled), created_at, typeof(created_at) FROM glossary")),
        QStringList { "0|integer|2025-01-02 22:30:00.007|text" });
    EXPECT_EQ(sql::parseDate(QStringLiteral("2025-01-02 22:30:00.007")), local);
}

// Write blocks are transactions: a failing block and a failing commit leave
// the tables exactly as they were.
TEST_F(DatabaseDefaultsTest, FailedWriteBlocksLeaveNothingBehind)
{
    HistoryEntry entry;
    entry.ts = QDateTime::currentDateTimeUtc();
    entry.channel = QStringLiteral("keep");
    ASSERT_TRUE(HistoryRepository(db).record(entry).has_value());

    auto failed = db->queue().write([](Connection& c) -> StoreResult<void> {
        if (auto a = c.execute(QStringLiteral("DELETE FROM history")); !a) {
            return a;
        }
        return c.execute(QStringLiteral("INSERT INTO no_such_table VALUES (1)"));
    });
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, StoreError::Kind::statement);

    // A disk that fills up in the middle of a write.
    const QString pages = rawQuery(dbPath(), QStringLiteral("PRAGMA page_count")).value(0);
    ASSERT_TRUE(db->queue()
                    .write([&](Connection& c) {
                        return c.execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages.toInt() + 1));
                    })
                    .has_value());
    HistoryEntry big = entry;
    big.channel = QStringLiteral("big");
    big.input = QString(200000, QLatin1Char('x'));
    auto full = HistoryRepository(db).record(big);
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(full.error().kind, StoreError::Kind::diskFull);
    EXPECT_FALSE(full.error().description().isEmpty());

    auto rows = HistoryRepository(db).all();
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().channel, QStringLiteral("keep"));
}

// ------------------------------------------------------------ bad input

struct BadInputCase {
    const char* name;
    // Prepares the folder; returns the database path to open.
    std::function<QString(const QString& folder)> prepare;
    StoreError::Kind expected;
};

TEST(QeltDatabaseTest, BadFilesAndFoldersFailClearlyAndStayUnchanged)
{
    const BadInputCase cases[] = {
        { "text file",
            [](const QString& folder) {
                const QString path = folder + QStringLiteral("/qelt.db");
                QFile file(path);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("this is a shopping list, not a database\n" + QByteArray(5000, 'z'));
                return path;
            },
            StoreError::Kind::notADatabase },
        { "newer version",
            [](const QString& folder) {
                const QString path = folder + QStringLiteral("/qelt.db");
                auto opened = QeltDatabase::open(path);
                EXPECT_TRUE(opened.has_value());
                opened->reset();
                EXPECT_EQ(rawExecute(path, QStringLiteral("INSERT INTO qelt_migrations VALUES ('v4-from-the-future')")),
                    QString());
                return path;
            },
            StoreError::Kind::newerDatabase },
        { "damaged pages behind a good header",
            [](const QString& folder) {
                const QString path = folder + QStringLiteral("/qelt.db");
                auto opened = QeltDatabase::open(path);
                EXPECT_TRUE(opened.has_value());
                opened->reset();
                QFile file(path);
                EXPECT_TRUE(file.open(QIODevice::ReadWrite));
                file.seek(100);
                file.write(QByteArray(int(file.size()) - 100, '\xA5'));
                return path;
            },
            StoreError::Kind::corrupt },
        { "foreign database with a clashing table",
            [](const QString& folder) {
                const QString path = folder + QStringLiteral("/qelt.db");
                EXPECT_EQ(rawExecute(path,
                              QStringLiteral("PRAGMA journal_mode = WAL; CREATE TABLE settings (x); "
                                             "INSERT INTO settings VALUES ('mine');")),
                    QString());
                return path;
            },
            StoreError::Kind::migration },
        { "support folder is a file",
            [](const QString& folder) {
                QFile file(folder + QStringLiteral("/Qelt"));
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("occupied");
                return folder + QStringLiteral("/Qelt/qelt.db");
            },
            StoreError::Kind::folderNotCreated },
    };
    for (const BadInputCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QTemporaryDir dir;
        const QString path = testCase.prepare(dir.path());
        const QStringList entriesBefore = folderEntries(dir.path());
        const QByteArray bytesBefore = fileBytes(path);

        auto opened = QeltDatabase::open(path);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().kind, testCase.expected) << opened.error().description().toStdString();
        EXPECT_FALSE(opened.error().description().isEmpty());

        EXPECT_EQ(fileBytes(path), bytesBefore);
        EXPECT_EQ(folderEntries(dir.path()), entriesBefore);
    }
}

TEST(QeltDatabaseTest, ForeignDatabaseKeepsItsRowsAfterFailedMigration)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qelt.db"));
    ASSERT_EQ(rawExecute(path, QStringLiteral("CREATE TABLE settings (x); INSERT INTO settings VALUES ('mine');")),
        QString());
    auto opened = QeltDatabase::open(path);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(rawQuery(path, QStringLiteral("SELECT x FROM settings")), QStringList { "mine" });
    EXPECT_EQ(
        rawQuery(path, QStringLiteral("SELECT name FROM sqlite_master ORDER BY name")), QStringList { "settings" });
}

TEST(QeltDatabaseTest, TheDatabaseAndItsFolderAreTheUsersAlone)
{
    auto modeOf = [](const QString& path) {
        struct stat info {
        };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    QTemporaryDir dir;
    const mode_t savedMask = ::umask(022);

    // A first launch: every folder and file is made private.
    const QString fresh = dir.filePath(QStringLiteral("share/Qelt/qelt.db"));
    ASSERT_NO_FATAL_FAILURE(recordOneEntry(fresh, QStringLiteral("first")));
    EXPECT_EQ(modeOf(QFileInfo(fresh).absolutePath()), 0700);
    for (const QString& suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        SCOPED_TRACE(suffix.toStdString());
        if (QFileInfo::exists(fresh + suffix)) {
            EXPECT_EQ(modeOf(fresh + suffix), 0600);
        }
    }

    // The folder and database an older version left readable by everyone
    // are tightened when the database opens.
    const QString old = dir.filePath(QStringLiteral("old/qelt.db"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(old).absolutePath()));
    ASSERT_NO_FATAL_FAILURE(recordOneEntry(old, QStringLiteral("before")));
    ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(old).absolutePath()).constData(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(recordOneEntry(old, QStringLiteral("after")));
    EXPECT_EQ(modeOf(QFileInfo(old).absolutePath()), 0700);
    EXPECT_EQ(modeOf(old), 0600);
    EXPECT_EQ(
        rawQuery(old, QStringLiteral("SELECT channel FROM history ORDER BY id")), (QStringList { "before", "after" }));
    ::umask(savedMask);
}

TEST(QeltDatabaseTest, LockedDatabaseFailsToOpenAndOpensOnceReleased)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qelt.db"));
    ASSERT_NO_FATAL_FAILURE(recordOneEntry(path, QStringLiteral("before")));
    // Another program holds the file exclusively.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder,
                  "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                  "INSERT INTO settings VALUES ('x', 'y', '2024-01-01 00:00:00.000');",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);

    auto locked = QeltDatabase::open(path);
    ASSERT_FALSE(locked.has_value());
    EXPECT_EQ(locked.error().kind, StoreError::Kind::locked) << locked.error().description().toStdString();

    ASSERT_EQ(sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);

    auto reopened = QeltDatabase::open(path);
    ASSERT_TRUE(reopened.has_value()) << reopened.error().description().toStdString();
    EXPECT_EQ(HistoryRepository(*reopened).count().value_or(-1), 1);
}

TEST(QeltDatabaseTest, ReadOnlyFolderFailsToOpenWithoutTouchingTheFile)
{
    struct Case {
        const char* name;
        bool existing;
    };
    for (const Case& testCase : { Case { "no database yet", false }, Case { "existing database", true } }) {
        SCOPED_TRACE(testCase.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Qelt"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/qelt.db");
        if (testCase.existing) {
            auto opened = QeltDatabase::open(path);
            ASSERT_TRUE(opened.has_value());
        }
        const QByteArray before = fileBytes(path);
        if (!test::makeReadOnly(folder)) {
            test::makeWritable(folder);
            GTEST_SKIP() << "no way to make a folder read-only here";
        }
        auto opened = QeltDatabase::open(path);
        const QStringList entries = folderEntries(folder);
        test::makeWritable(folder);

        ASSERT_FALSE(opened.has_value());
        EXPECT_TRUE(
            opened.error().kind == StoreError::Kind::cannotOpen || opened.error().kind == StoreError::Kind::readOnly)
            << opened.error().description().toStdString();
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(entries, testCase.existing ? QStringList { "qelt.db" } : QStringList {});
    }
}

// ------------------------------------------------------------ crash safety

// Run only as a child of the crash test: writes committed rows, then stops in
// the middle of a large write block until it is killed.
TEST(StoreCrashChild, DISABLED_CommitsThenHangsInsideTransaction)
{
    const QString path = qEnvironmentVariable("QELT_STORE_CRASH_DB");
    ASSERT_FALSE(path.isEmpty());
    auto opened = QeltDatabase::open(path);
    ASSERT_TRUE(opened.has_value());
    HistoryRepository history(*opened);
    HistoryEntry entry;
    entry.ts = QDateTime::currentDateTimeUtc();
    entry.channel = QStringLiteral("child-committed");
    ASSERT_TRUE(history.record(entry).has_value());

    (void)(*opened)->queue().write([&](Connection& c) -> StoreResult<void> {
        // Enough rows that SQLite spills pages of the open transaction into the journal.
        for (int i = 0; i < 20000; ++i) {
            auto done = c.execute(QStringLiteral("INSERT INTO history (ts, channel, input, output, service, llm_ms) "
                                                 "VALUES (?, 'uncommitted', ?, '', '', 0)"),
                { sql::value(QDateTime::currentDateTimeUtc()), sql::value(QString(200, QLatin1Char('u'))) });
            if (!done) {
                return done;
            }
        }
        std::fputs("READY\n", stdout);
        std::fflush(stdout);
        while (true) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        return {};
    });
}

TEST(QeltDatabaseTest, ProcessKilledMidTransactionLosesNothingCommitted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qelt.db"));
    ASSERT_NO_FATAL_FAILURE(recordOneEntry(path, QStringLiteral("parent-committed")));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QELT_STORE_CRASH_DB"), path);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=StoreCrashChild.*"), QStringLiteral("--gtest_also_run_disabled_tests") });
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    while (!output.contains("READY") && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        output += child.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("READY")) << output.toStdString();
    ASSERT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    child.kill();
    ASSERT_TRUE(child.waitForFinished());

    auto reopened = QeltDatabase::open(path);
    ASSERT_TRUE(reopened.has_value()) << reopened.error().description().toStdString();
    auto rows = HistoryRepository(*reopened).all();
    ASSERT_TRUE(rows.has_value());
    QStringList channels;
    for (const HistoryEntry& row : *rows) {
        channels.append(row.channel);
    }
    EXPECT_EQ(channels, (QStringList { "child-committed", "parent-committed" }));
    EXPECT_EQ(rawQuery(path, QStringLiteral("PRAGMA integrity_check")), QStringList { "ok" });
}

} // namespace
} // namespace qelt

namespace qelt
{
namespace
{

TEST(SqlDateTest, ReadsTheStoredFormsAndRejectsEverythingElse)
{
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    };
    const QDate day(2024, 2, 29);
    const Case cases[] = {
        { "2024-02-29 23:59:58.123", QDateTime(day, QTime(23, 59, 58, 123), QTimeZone::utc()) },
        { "2024-02-29 23:59:58", QDateTime(day, QTime(23, 59, 58), QTimeZone::utc()) },
        { "2024-02-29 23:59", QDateTime(day, QTime(23, 59), QTimeZone::utc()) },
        { "2023-02-29 10:00:00.000", std::nullopt },
        { "2024-02-29T23:59:58.123", std::nullopt },
        { "2024-02-29 24:00:00.000", std::nullopt },
        { "2024-02-29 23:59:58.12", std::nullopt },
        { "yesterday", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(sql::parseDate(QString::fromLatin1(testCase.text)), testCase.expected);
    }
    const QDateTime early(QDate(987, 6, 5), QTime(4, 3, 2, 1), QTimeZone::utc());
    EXPECT_EQ(sql::dateText(early), QStringLiteral("0987-06-05 04:03:02.001"));
    EXPECT_EQ(sql::parseDate(sql::dateText(early)), early);
}

} // namespace
} // namespace qelt

#include <csignal>
#include <sys/resource.h>

namespace qelt
{
namespace
{

// Makes every file write of this process beyond maxBytes fail, as on a full
// disk, for as long as it lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t maxBytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = maxBytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_saved {};
    void (*m_previousHandler)(int) = nullptr;
};

TEST(QeltDatabaseTest, FullDiskFailsClearlyAndKeepsCommittedRows)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh/qelt.db"));
    const QString existing = dir.filePath(QStringLiteral("qelt.db"));
    ASSERT_NO_FATAL_FAILURE(recordOneEntry(existing, QStringLiteral("kept")));
    const QByteArray before = fileBytes(existing);

    StoreResult<QeltDatabasePtr> freshResult = std::unexpected(StoreError {});
    StoreResult<QeltDatabasePtr> existingResult = std::unexpected(StoreError {});
    StoreResult<void> bigWrite;
    {
        FileSizeLimit full(8192);
        freshResult = QeltDatabase::open(fresh);
    }
    {
        // Room for the journal's shared-memory file (32 KiB) and a little more.
        FileSizeLimit full(rlim_t(before.size()) + 40000);
        existingResult = QeltDatabase::open(existing);
        if (existingResult) {
            HistoryEntry big;
            big.ts = QDateTime::currentDateTimeUtc();
            big.channel = QStringLiteral("too big");
            big.input = QString(100000, QLatin1Char('x'));
            bigWrite = HistoryRepository(*existingResult).record(big);
        }
    }
    ASSERT_FALSE(freshResult.has_value());
    EXPECT_FALSE(freshResult.error().description().isEmpty());
    EXPECT_TRUE(
        freshResult.error().kind == StoreError::Kind::diskFull || freshResult.error().kind == StoreError::Kind::ioError)
        << freshResult.error().description().toStdString();

    // An up-to-date database needs no write to open; the write that does not fit fails.
    ASSERT_TRUE(existingResult.has_value()) << existingResult.error().description().toStdString();
    ASSERT_FALSE(bigWrite.has_value());
    EXPECT_TRUE(
        bigWrite.error().kind == StoreError::Kind::diskFull || bigWrite.error().kind == StoreError::Kind::ioError)
        << bigWrite.error().description().toStdString();
    existingResult->reset();

    auto reopened = QeltDatabase::open(existing);
    ASSERT_TRUE(reopened.has_value());
    auto rows = HistoryRepository(*reopened).all();
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().channel, QStringLiteral("kept"));
    reopened->reset();
    EXPECT_EQ(fileBytes(existing), before);
    EXPECT_EQ(rawQuery(existing, QStringLiteral("PRAGMA integrity_check")), QStringList { "ok" });
}

} // namespace
} // namespace qelt
