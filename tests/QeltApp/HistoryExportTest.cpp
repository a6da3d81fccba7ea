// The history export: rows read from a real database file, written as the
// JSON file the user keeps, compared byte for byte with the expected file.
#include "QeltApp/settings/HistoryExport.h"
#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"
#include "QeltStore/HistoryRepository.h"
#include "QeltStore/QeltDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include "common/FullDisk.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<HistoryEntry> storedRows(const QString& databasePath)
{
    auto db = QeltDatabase::open(databasePath);
    EXPECT_TRUE(db.has_value());
    if (!db) {
        return {};
    }
    const HistoryRepository history(*db);
    HistoryEntry full;
    full.ts = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 891), QTimeZone::utc());
    full.channel = QStringLiteral("划选翻译");
    full.input = QStringLiteral("我明天不能来\n第二行 \"引号\" / 斜线");
    full.output = QStringLiteral("I can't come tomorrow.\nSecond line");
    full.service = QStringLiteral("DeepSeek · deepseek-chat");
    full.appName = QStringLiteral("Mousepad");
    full.llmMs = 850;
    full.writePath = QStringLiteral("ax");
    HistoryEntry bare;
    // Local time eight hours ahead of UTC: exported as the UTC time.
    bare.ts = QDateTime(QDate(2026, 3, 1), QTime(7, 30), QTimeZone(8 * 3600));
    bare.channel = QStringLiteral("输入框改写");
    bare.input = QString();
    bare.output = QStringLiteral("tab\tand \u0001 control");
    bare.service = QStringLiteral("OpenAI · gpt-4o-mini");
    bare.llmMs = 0;
    HistoryEntry screenshot = bare;
    screenshot.ts = QDateTime(QDate(2026, 3, 2), QTime(9, 0, 1), QTimeZone::utc());
    screenshot.channel = QStringLiteral("截图翻译");
    screenshot.input = QStringLiteral("Text on screen");
    screenshot.output = QStringLiteral("屏幕上的文字");
    screenshot.llmMs = 1200;
    screenshot.imageName = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E.png");
    for (const HistoryEntry& entry : { full, bare, screenshot }) {
        EXPECT_TRUE(history.record(entry).has_value());
    }
    auto rows = history.all();
    EXPECT_TRUE(rows.has_value());
    return rows.value_or(std::vector<HistoryEntry> {});
}

} // namespace

TEST(HistoryExport, WritesEveryRowNewestFirstWithSortedKeys)
{
    QTemporaryDir dir;
    const auto rows = storedRows(dir.filePath(QStringLiteral("qelt.db")));
    ASSERT_EQ(rows.size(), 3u);
    const QString path = dir.filePath(QStringLiteral("export.json"));
    // A longer file of that name is replaced whole, not overwritten in part.
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(20000, 'x'));
    }
    ASSERT_TRUE(HistoryExport::write(path, rows).has_value());
    EXPECT_EQ(readAll(path), readAll(QStringLiteral(QELT_TEST_DATA_DIR "/history-export.json")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    EXPECT_EQ(HistoryExport::encode({}), QByteArray("[]\n"));
}

TEST(HistoryExport, AFailedWriteSaysWhyAndLeavesNoFileBehind)
{
    QTemporaryDir dir;
    QStringList lines;
    log::setSink([&](const QString& line) { lines.append(line); });
    HistoryEntry entry;
    entry.ts = QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc());
    struct Case {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        { "a folder", dir.path() },
        { "in a missing folder", dir.filePath(QStringLiteral("missing/export.json")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        const auto written = HistoryExport::write(c.path, { entry });
        ASSERT_FALSE(written.has_value());
        EXPECT_FALSE(written.error().isEmpty());
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.first(), QStringLiteral("[qelt] 历史导出失败：") + written.error());
    }
    log::setSink({});
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// On a full disk the export says why, as every other failed write does: the
// cause and the path, in the interface language (not the file class's English
// text), and the file that was there stays whole.
TEST(HistoryExport, AFullDiskIsNamedWithThePathInTheInterfaceLanguage)
{
    test::FullDisk disk;
    ASSERT_TRUE(disk.ok());
    ASSERT_EQ(disk.how(), QStringLiteral("tmpfs")) << "the disk must fill up to say it is full";
    const QString path = disk.path() + QStringLiteral("/qelt-history.json");
    HistoryEntry entry;
    entry.ts = QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc());
    entry.channel = QStringLiteral("划选翻译");
    entry.input = QString(4096, QLatin1Char('x'));
    ASSERT_TRUE(HistoryExport::write(path, {}).has_value());
    disk.fill();
    struct Case {
        const char* language;
        QString expected;
    };
    const Case cases[] = {
        { nullptr, QStringLiteral("无法写入 %1：磁盘已满").arg(path) },
        { "en", QStringLiteral("Cannot write %1: the disk is full").arg(path) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language ? c.language : "zh");
        if (c.language) {
            ASSERT_TRUE(strings::installTranslations(QString::fromLatin1(c.language)));
        }
        const auto written = HistoryExport::write(path, { entry });
        strings::removeTranslations();
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(), c.expected);
        EXPECT_EQ(readAll(path), QByteArray("[]\n"));
    }
}

TEST(HistoryExport, TheFileIsNamedAfterTheDateInUTC)
{
    struct Case {
        const char* name;
        QDateTime now;
        const char* fileName;
    };
    const Case cases[] = {
        { "UTC", QDateTime(QDate(2026, 12, 13), QTime(5, 0), QTimeZone::utc()), "qelt-history-2026-12-13.json" },
        { "07:30 eight hours ahead", QDateTime(QDate(2026, 12, 13), QTime(7, 30), QTimeZone(8 * 3600)),
            "qelt-history-2026-12-12.json" },
        { "20:00 five hours behind", QDateTime(QDate(2026, 12, 31), QTime(20, 0), QTimeZone(-5 * 3600)),
            "qelt-history-2027-01-01.json" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HistoryExport::fileName(c.now), QString::fromUtf8(c.fileName));
    }
}
