#include "StoreTestSupport.h"

#include "QeltStore/HistoryImageStore.h"

#include "common/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace qelt
{
namespace
{

constexpr double kDay = 86400.0;

class HistoryImageStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        folder = root.filePath(QStringLiteral("history-images"));
    }

    // Writes a file of the given size whose modification time lies ageSeconds in the past.
    void put(const QString& name, qint64 bytes, double ageSeconds)
    {
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'p'));
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(
            QDateTime::currentDateTimeUtc().addMSecs(qint64(-ageSeconds * 1000)), QFileDevice::FileModificationTime));
        file.close();
    }

    QStringList present() const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    static QString uuidName(int n)
    {
        return QStringLiteral("ABCDEF00-0000-0000-0000-%1.png").arg(n, 12, 10, QLatin1Char('0'));
    }

    QTemporaryDir root;
    QString folder;
};

TEST_F(HistoryImageStoreTest, SaveCreatesTheFolderAndNamesTheFileByUpperCaseUuid)
{
    HistoryImageStore store(folder);
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(store.totalBytes(), 0);
    const QByteArray png("\x89PNG\r\n\x1a\n-bytes");
    const std::optional<QString> name = store.save(png);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->size(), 36 + 4);
    EXPECT_TRUE(HistoryImageStore::isStoredName(*name)) << name->toStdString();
    EXPECT_EQ(*name, name->left(36).toUpper() + QStringLiteral(".png"));
    EXPECT_EQ(store.data(*name), png);
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(store.totalBytes(), png.size());
    EXPECT_EQ(store.names(), QSet<QString> { *name });
}

TEST_F(HistoryImageStoreTest, FailedSaveLogsAndGivesNoName)
{
    QFile blocker(folder); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    test::LogCapture log;
    EXPECT_EQ(HistoryImageStore(folder).save("png"), std::nullopt);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("[qelt] 历史截图存盘失败：")))
        << log.lines().first().toStdString();
}

TEST_F(HistoryImageStoreTest, OnlyLowerCasePngFilesAreManaged)
{
    put(uuidName(1), 10, 0);
    put(QStringLiteral(".hidden.png"), 5, 0);
    put(QStringLiteral("SHOT.PNG"), 100, 0);
    put(QStringLiteral("notes.txt"), 100, 0);
    QDir(folder).mkdir(QStringLiteral("folder.png"));
    HistoryImageStore store(folder);
    EXPECT_EQ(store.count(), 2);
    EXPECT_EQ(store.totalBytes(), 15);
    EXPECT_EQ(store.names(), (QSet<QString> { uuidName(1), QStringLiteral(".hidden.png") }));
    store.removeAll();
    EXPECT_EQ(present(), (QStringList { "SHOT.PNG", "notes.txt" }));
    EXPECT_TRUE(QDir(folder).exists(QStringLiteral("folder.png")));
    EXPECT_EQ(store.count(), 0);
}

TEST_F(HistoryImageStoreTest, PruneByAgeThenBySize)
{
    struct Case {
        const char* name;
        ImageRetention::Limits limits;
        QStringList evicted; // in the order returned
    };
    // Files: 1 is 8 days old, 2 exactly 7 days old, 3 two days, 4 one day; 100 bytes each.
    const Case cases[] = {
        { "no limits", { std::nullopt, std::nullopt }, {} },
        { "older than 7 days", { 7 * kDay, std::nullopt }, { uuidName(1) } },
        { "size below total", { std::nullopt, 250 }, { uuidName(1), uuidName(2) } },
        { "size equal to total", { std::nullopt, 400 }, {} },
        { "size zero", { std::nullopt, 0 }, { uuidName(1), uuidName(2), uuidName(3), uuidName(4) } },
        { "age then size", { 7 * kDay, 150 }, { uuidName(1), uuidName(2), uuidName(3) } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QDir(folder).removeRecursively();
        // "Exactly 7 days" is set a little younger than the limit: the test takes time to run.
        put(uuidName(1), 100, 8 * kDay);
        put(uuidName(2), 100, 7 * kDay - 60);
        put(uuidName(3), 100, 2 * kDay);
        put(uuidName(4), 100, 1 * kDay);
        HistoryImageStore store(folder);
        // The dry run names what the pruning then removes, and removes nothing.
        const QStringList told = store.evictions(testCase.limits);
        EXPECT_EQ(store.count(), 4);
        QStringList evicted = store.prune(testCase.limits);
        EXPECT_EQ(told, evicted);
        if (testCase.limits.maxAge && !testCase.limits.maxBytes) {
            evicted.sort();
        }
        EXPECT_EQ(evicted, testCase.evicted);
        QStringList kept { uuidName(1), uuidName(2), uuidName(3), uuidName(4) };
        for (const QString& name : testCase.evicted) {
            kept.removeAll(name);
        }
        EXPECT_EQ(present(), kept);
    }
}

TEST_F(HistoryImageStoreTest, OrphansAreThoseNoRowReferences)
{
    for (int i = 1; i <= 3; ++i) {
        put(uuidName(i), 10, 0);
    }
    HistoryImageStore store(folder);
    EXPECT_EQ(store.removeOrphans({ uuidName(1), uuidName(2), uuidName(3), QStringLiteral("gone.png") }), 0);
    EXPECT_EQ(store.removeOrphans({ uuidName(2) }), 2);
    EXPECT_EQ(present(), QStringList { uuidName(2) });
    EXPECT_EQ(store.removeOrphans({}), 1);
    EXPECT_EQ(store.count(), 0);
}

// Names reach the store from history rows, which anyone with the database
// file can edit: only our own name form may turn into a path.
TEST_F(HistoryImageStoreTest, CraftedNamesNeverReachOutsideTheFolder)
{
    put(uuidName(1), 10, 0);
    const QString secret = root.filePath(QStringLiteral("secret.png"));
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("do not touch");
    }
    HistoryImageStore store(folder);
    const QStringList crafted { QStringLiteral("../secret.png"), secret, QStringLiteral(".."), QStringLiteral(""),
        QStringLiteral("%1/../../secret.png").arg(uuidName(1)), uuidName(1).toLower(),
        uuidName(1) + QStringLiteral("/x") };
    for (const QString& name : crafted) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(store.data(name), std::nullopt);
        EXPECT_EQ(store.url(name), std::nullopt);
    }
    store.remove(crafted);
    EXPECT_TRUE(QFile::exists(secret));
    EXPECT_EQ(present(), QStringList { uuidName(1) });

    EXPECT_EQ(store.data(uuidName(2)), std::nullopt); // valid form, no file
    EXPECT_EQ(store.url(uuidName(2)), QDir(folder).filePath(uuidName(2)));
    store.remove({ uuidName(2), uuidName(1) }); // a missing file does not stop the rest
    EXPECT_TRUE(present().isEmpty());
}

} // namespace
} // namespace qelt
