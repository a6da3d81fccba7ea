// The trace of a finished run beyond the switches the screenshot roads test:
// "last-action.txt" byte for byte, pruning only after a new screenshot, and a
// run without a database.

#include "AppFixture.h"

#include "QeltApp/settings/SettingsBridge.h"
#include "QeltCore/Log.h"
#include "common/FullDisk.h"
#include "common/PngBytes.h"
#include "common/WaitUntil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <mutex>

#include <sqlite3.h>

using namespace qelt;
using namespace qelt::test;

namespace
{

void record(Coordinator& app, std::optional<QByteArray> image = std::nullopt)
{
    app.reports().recordAction(QStringLiteral("划选翻译"), QStringLiteral("Hello\nworld"), QStringLiteral("你好\n世界"),
        QStringLiteral("本地 · qwen"), QStringLiteral("Mousepad"), 812, QStringLiteral("displayOnly"),
        QStringLiteral("模型 812 ms"), std::move(image));
}

} // namespace

class ActionRecordStore : public AppFixture
{
protected:
    QString lastAction() const
    {
        RecordWriter::drainAll();
        QFile file(QDir(support).filePath(QStringLiteral("last-action.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static bool waitingWarningShown(const Coordinator& app)
    {
        return app.statusItem()->warnings.join(u'\n').contains(QStringLiteral("历史记录暂时写不进数据库"));
    }
    std::vector<HistoryEntry> rows(const Coordinator& app) const
    {
        RecordWriter::drainAll();
        auto all = app.history()->all();
        EXPECT_TRUE(all.has_value());
        return all ? *all : std::vector<HistoryEntry>();
    }
};

TEST_F(ActionRecordStore, FileIsExactWithAndWithoutTexts)
{
    auto app = launch();
    static const QRegularExpression stamp(QStringLiteral("^时间   : \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\n"));
    record(*app);
    QString text = lastAction();
    ASSERT_TRUE(stamp.match(text).hasMatch()) << text.toStdString();
    EXPECT_EQ(text.remove(stamp),
        QStringLiteral("通道   : 划选翻译\n模型 812 ms\n\n（内容记录已关闭 —— 设置 → 通用 → 诊断）"));
    defaults.setBool(QStringLiteral("qelt.diagnostics.dumpText"), true);
    record(*app);
    text = lastAction();
    EXPECT_EQ(text.remove(stamp),
        QStringLiteral("通道   : 划选翻译\n模型 812 ms\n\n── 输入 ──\nHello\nworld\n\n── 输出 ──\n你好\n世界"));
}

// A run on virtual time is stamped with the virtual instant in both records,
// not with the time of the machine the tests run on.
TEST_F(ActionRecordStore, StampsComeFromThePlatformClock)
{
    auto app = launch();
    advance(std::chrono::minutes(90));
    const QDateTime expected = desktop->simClock().utcNow();
    ASSERT_EQ(expected.date(), QDate(2026, 1, 1));
    record(*app);
    QCoreApplication::processEvents();
    EXPECT_TRUE(
        lastAction().startsWith(QStringLiteral("时间   : ") + expected.toString(Qt::ISODate) + QLatin1Char('\n')))
        << lastAction().toStdString();
    const auto all = rows(*app);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().ts.toUTC().toString(Qt::ISODateWithMs), expected.toString(Qt::ISODateWithMs));
}

TEST_F(ActionRecordStore, OnlyARecordWithAScreenshotPrunes)
{
    auto app = launch();
    // A size limit no screenshot fits: any pruning empties the folder.
    defaults.setInteger(QStringLiteral("qelt.history.images.maxBytes"), 1);
    const std::optional<QString> earlier = app->historyImages().save(filledPng({ 4, 4 }, Qt::red));
    ASSERT_TRUE(earlier.has_value());
    HistoryEntry row;
    row.ts = QDateTime::currentDateTimeUtc();
    row.channel = QStringLiteral("截图翻译");
    row.imageName = earlier;
    ASSERT_TRUE(app->history()->record(row).has_value());

    // The rows are written off the main thread; the pruning follows there.
    record(*app);
    RecordWriter::drainAll();
    QCoreApplication::processEvents();
    RecordWriter::drainAll();
    EXPECT_TRUE(app->historyImages().names().contains(*earlier));

    record(*app, filledPng({ 4, 4 }, Qt::red));
    RecordWriter::drainAll();
    QCoreApplication::processEvents();
    RecordWriter::drainAll();
    EXPECT_EQ(app->historyImages().count(), 0);
    for (const HistoryEntry& entry : rows(*app)) {
        EXPECT_FALSE(entry.imageName.has_value());
    }
    EXPECT_EQ(rows(*app).size(), 3u);
}

// Pruning lists the screenshots' folder and writes the database: never on
// the main thread, which draws what the user waits for. At launch, after a
// screenshot's row and when the limits change, it runs on the records'
// writer.
TEST_F(ActionRecordStore, PruningRunsOffTheMainThread)
{
    std::mutex pruningMutex;
    QStringList pruning;
    log::setSink([&](const QString& line) {
        if (line.contains(QStringLiteral("历史截图收拾"))) {
            std::lock_guard lock(pruningMutex);
            pruning.append(QThread::currentThread() == QCoreApplication::instance()->thread()
                    ? QStringLiteral("main")
                    : QStringLiteral("writer"));
        }
    });
    const auto prunedSoFar = [&] {
        RecordWriter::drainAll();
        std::lock_guard lock(pruningMutex);
        return pruning;
    };
    // A screenshot no row refers to: the launch removes it.
    const HistoryImageStore folder(QDir(support).filePath(QStringLiteral("history-images")));
    ASSERT_TRUE(folder.save(filledPng({ 4, 4 }, Qt::red)).has_value());

    auto app = launch();
    ASSERT_TRUE(waitUntil([&] { return prunedSoFar().size() == 1; }));
    // A size limit no screenshot fits: the new one goes again.
    defaults.setInteger(QStringLiteral("qelt.history.images.maxBytes"), 1);
    record(*app, filledPng({ 4, 4 }, Qt::red));
    ASSERT_TRUE(waitUntil([&] { return prunedSoFar().size() == 2; }));
    // The limits changed in the settings: pruned before the pane reloads.
    defaults.remove(QStringLiteral("qelt.history.images.maxBytes"));
    ASSERT_TRUE(folder.save(filledPng({ 4, 4 }, Qt::red)).has_value());
    app->settingsBridge().settingsContext().onHistoryImageLimitsChanged();
    EXPECT_EQ(folder.count(), 0);
    log::setSink({});
    EXPECT_EQ(pruning, (QStringList { QStringLiteral("writer"), QStringLiteral("writer"), QStringLiteral("writer") }));
}

// Screenshots age on the platform's clock: on virtual time one made an hour
// before the virtual now stays under a one-day limit and one three days old
// goes, whatever the machine's own time.
TEST_F(ActionRecordStore, ScreenshotsAgeOnThePlatformClock)
{
    auto app = launch();
    defaults.setDouble(QStringLiteral("qelt.history.images.maxAgeDays"), 1);
    const QDateTime now = desktop->simClock().utcNow();
    struct Case {
        const char* name;
        std::chrono::hours age;
        bool kept;
    };
    const Case cases[] = {
        { "an hour old", std::chrono::hours(1), true },
        { "three days old", std::chrono::hours(72), false },
    };
    std::vector<QString> names;
    for (const Case& c : cases) {
        const std::optional<QString> name = app->historyImages().save(filledPng({ 4, 4 }, Qt::red));
        ASSERT_TRUE(name.has_value());
        QFile file(*app->historyImages().url(*name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(now.addSecs(-std::chrono::seconds(c.age).count()), QFileDevice::FileModificationTime));
        // Only screenshots a history row refers to are kept at all.
        HistoryEntry row;
        row.ts = now;
        row.channel = QStringLiteral("截图翻译");
        row.imageName = name;
        ASSERT_TRUE(app->history()->record(row).has_value());
        names.push_back(*name);
    }

    app->settingsBridge().settingsContext().onHistoryImageLimitsChanged();
    const QSet<QString> present = app->historyImages().names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(present.contains(names[i]), cases[i].kept);
    }
}

TEST_F(ActionRecordStore, WithoutADatabaseTheFileIsStillWritten)
{
    auto env = environment();
    env.openDatabase = [] {
        return StoreResult<QeltDatabasePtr>(
            std::unexpected(StoreError { StoreError::Kind::cannotOpen, 14, QStringLiteral("qelt.db") }));
    };
    auto app = std::make_unique<Coordinator>(std::move(env));
    app->applicationDidFinishLaunching();
    record(*app, filledPng({ 4, 4 }, Qt::red));
    QCoreApplication::processEvents();
    EXPECT_FALSE(lastAction().isEmpty());
    EXPECT_FALSE(app->history().has_value());
}

// A run while another program holds the database (the sqlite3 shell in an
// exclusive transaction): its history row waits in memory and is written once
// the database is free, instead of being dropped. While it waits, the tray's
// warning line says so, and the line goes once the row is in.
TEST_F(ActionRecordStore, AHistoryRowWaitsOutADatabaseHeldByAnotherProgram)
{
    auto app = launch();
    const QString path = QDir(support).filePath(QStringLiteral("qelt.db"));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; DELETE FROM settings;", nullptr, nullptr, nullptr), SQLITE_OK);
    record(*app);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rows(*app).empty());
    EXPECT_TRUE(waitUntil([&] { return waitingWarningShown(*app); }, 15000)) << lines().join(u'\n').toStdString();
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);
    ASSERT_TRUE(waitUntil([&] { return rows(*app).size() == 1; }, 15000));
    EXPECT_EQ(rows(*app).front().input, QStringLiteral("Hello\nworld"));
    EXPECT_TRUE(waitUntil([&] { return !waitingWarningShown(*app); }));
}

// The program ends (SIGTERM at logout) while another program still holds the
// database: the row that waited is kept in a small file of the data folder,
// and the next launch writes it.
TEST_F(ActionRecordStore, ARowStillWaitingAtTheEndIsWrittenByTheNextLaunch)
{
    const QString path = QDir(support).filePath(QStringLiteral("qelt.db"));
    const QString kept = QDir(support).filePath(QStringLiteral("history-pending.json"));
    sqlite3* holder = nullptr;
    {
        auto app = launch();
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &holder), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; DELETE FROM settings;", nullptr, nullptr, nullptr), SQLITE_OK);
        record(*app);
        ASSERT_TRUE(waitUntil([&] { return waitingWarningShown(*app); }, 15000)) << lines().join(u'\n').toStdString();
    }
    EXPECT_TRUE(QFile::exists(kept)) << lines().join(u'\n').toStdString();
    EXPECT_FALSE(logs.contains(QStringLiteral("已丢弃"))) << lines().join(u'\n').toStdString();
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);

    auto app = launch();
    ASSERT_TRUE(waitUntil([&] { return rows(*app).size() == 1; }, 15000)) << lines().join(u'\n').toStdString();
    EXPECT_EQ(rows(*app).front().input, QStringLiteral("Hello\nworld"));
    EXPECT_EQ(rows(*app).front().channel, QStringLiteral("划选翻译"));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(kept); }));
}

// On a full disk the last run's file keeps what it had, whole, and the log
// says why; a later run on a disk with room replaces it again.
TEST_F(ActionRecordStore, OnAFullDiskTheLastFileStaysWhole)
{
    test::FullDisk disk;
    ASSERT_TRUE(disk.ok());
    SCOPED_TRACE("full disk made with " + disk.how().toStdString());
    auto env = environment();
    support = disk.path() + QStringLiteral("/Qelt");
    env.supportDirectory = support;
    auto app = std::make_unique<Coordinator>(std::move(env));
    app->applicationDidFinishLaunching();
    defaults.setBool(QStringLiteral("qelt.diagnostics.dumpText"), true);
    record(*app);
    QCoreApplication::processEvents();
    const QString before = lastAction();
    ASSERT_TRUE(before.contains(QStringLiteral("Hello"))) << before.toStdString();

    auto recordOther = [&] {
        app->reports().recordAction(QStringLiteral("划选翻译"), QStringLiteral("Other"), QStringLiteral("别的"),
            QStringLiteral("本地 · qwen"), QStringLiteral("Mousepad"), 5, QStringLiteral("displayOnly"),
            QStringLiteral("模型 5 ms"), std::nullopt);
        QCoreApplication::processEvents();
    };
    disk.fill();
    recordOther();
    EXPECT_EQ(lastAction(), before);
    EXPECT_TRUE(logs.contains(QStringLiteral("last-action.txt"))) << lines().join(u'\n').toStdString();

    disk.release();
    recordOther();
    EXPECT_TRUE(lastAction().contains(QStringLiteral("Other"))) << lastAction().toStdString();
}
