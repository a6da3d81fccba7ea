// Replacing the user's files on a disk that fills up, and keeping their
// folders to the user alone.
#include "common/FullDisk.h"

#include "QeltCore/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qelt;

namespace
{

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int modeOf(const QString& path)
{
    struct stat info {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

void setMode(const QString& path, int mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
}

} // namespace

TEST(SafeFiles, AFullDiskKeepsTheOldFileWholeAndLeavesNoTemporaryFile)
{
    test::FullDisk disk;
    ASSERT_TRUE(disk.ok());
    SCOPED_TRACE("full disk made with " + disk.how().toStdString());
    const QString path = disk.path() + QStringLiteral("/state.txt");
    ASSERT_TRUE(files::replace(path, "first contents\n"));
    EXPECT_EQ(readBytes(path), QByteArray("first contents\n"));

    disk.fill();
    // Small and large: a small write sits in a buffer until it is flushed,
    // a large one fails at once; neither may leave an empty or cut file.
    for (const QByteArray& contents : { QByteArray("second\n"), QByteArray(256 * 1024, 'y') }) {
        SCOPED_TRACE(contents.size());
        auto written = files::replace(path, contents);
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.error().contains(QStringLiteral("state.txt"))) << written.error().toStdString();
        EXPECT_EQ(readBytes(path), QByteArray("first contents\n"));
    }
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), QStringList { QStringLiteral("state.txt") });

    disk.release();
    ASSERT_TRUE(files::replace(path, "third\n"));
    EXPECT_EQ(readBytes(path), QByteArray("third\n"));
}

TEST(SafeFiles, ReplacedFilesAreTheOwnersAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("last-action.txt"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    setMode(path, 0644);
    const mode_t savedMask = ::umask(0);
    auto written = files::replace(path, "new");
    ::umask(savedMask);
    ASSERT_TRUE(written);
    EXPECT_EQ(modeOf(path), 0600);
    ASSERT_TRUE(files::replace(path, "shared", 0644));
    EXPECT_EQ(modeOf(path), 0644);
}

TEST(SafeFiles, PrivateFoldersAreMadeOrTightened)
{
    QTemporaryDir dir;
    const mode_t savedMask = ::umask(022);
    const QString fresh = dir.filePath(QStringLiteral("a/b/Qelt"));
    EXPECT_TRUE(files::makePrivateFolder(fresh));
    EXPECT_EQ(modeOf(fresh), 0700);

    const QString existing = dir.filePath(QStringLiteral("old"));
    ASSERT_TRUE(QDir().mkpath(existing + QStringLiteral("/crashes")));
    setMode(existing, 0755);
    EXPECT_TRUE(files::makePrivateFolder(existing));
    EXPECT_EQ(modeOf(existing), 0700);
    ::umask(savedMask);

    // A link in the folder's place is not followed.
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(existing, link));
    EXPECT_FALSE(files::makePrivateFolder(link));
    // Nor is a file taken for a folder.
    const QString file = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(files::replace(file, "x"));
    EXPECT_FALSE(files::makePrivateFolder(file));
}

TEST(SafeFiles, TighteningReachesEveryFileAndFolderInside)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/crashes/old")));
    struct Entry {
        QString path;
        int before;
        int after;
    };
    const Entry entries[] = {
        { root + QStringLiteral("/qelt.db"), 0644, 0600 },
        { root + QStringLiteral("/last-selection.txt"), 0664, 0600 },
        { root + QStringLiteral("/state.txt"), 0600, 0600 },
        { root + QStringLiteral("/crashes/old/report.txt"), 0644, 0600 },
        { root + QStringLiteral("/crashes"), 0755, 0700 },
        { root + QStringLiteral("/crashes/old"), 0775, 0700 },
    };
    for (const Entry& entry : entries) {
        if (!QFileInfo(entry.path).isDir()) {
            QFile f(entry.path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        setMode(entry.path, entry.before);
    }
    // A link to a file outside is neither followed nor changed.
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("elsewhere.txt"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    setMode(target, 0644);
    ASSERT_TRUE(QFile::link(target, root + QStringLiteral("/link.txt")));

    EXPECT_EQ(files::tightenContents(root), 5);
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.path.toStdString());
        EXPECT_EQ(modeOf(entry.path), entry.after);
    }
    EXPECT_EQ(modeOf(target), 0644);
    EXPECT_EQ(files::tightenContents(root), 0);
}
