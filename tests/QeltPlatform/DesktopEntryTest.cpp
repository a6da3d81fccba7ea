// The desktop entries that name applications, read from a folder of real
// entry files (tests/QeltPlatform/data/applications) and from a user's folder
// laid over it.
#include "QeltPlatform/os/DesktopEntry.h"
#include "QeltPlatform/os/x11/X11Workspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

const QString kSystem = QStringLiteral(QELT_TEST_DATA_DIR "/applications");

QString systemFile(const char* name)
{
    return QDir(kSystem).filePath(QString::fromUtf8(name));
}

void writeFile(const QString& path, const QByteArray& contents)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

} // namespace

TEST(DesktopEntry, ReadsTheKeysOfTheMainGroupOnly)
{
    const auto notes = os::DesktopEntry::read(systemFile("org.example.Notes.desktop"), QStringLiteral("notes"));
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->id, QStringLiteral("notes"));
    // Spaces around "=" do not count; the action's name does not replace the entry's.
    EXPECT_EQ(notes->name, QStringLiteral("Notes"));
    EXPECT_EQ(notes->localizedNames.value(QStringLiteral("zh_CN")), QStringLiteral("笔记"));
    EXPECT_EQ(notes->icon, QStringLiteral("accessories-text-editor"));
    EXPECT_EQ(notes->startupWMClass, QStringLiteral("ExNotes"));
    EXPECT_EQ(notes->categories, (QStringList { QStringLiteral("Utility"), QStringLiteral("TextEditor") }));
    EXPECT_TRUE(notes->isApplication());
    EXPECT_FALSE(notes->isTerminal());
    EXPECT_FALSE(notes->noDisplay);

    const auto helper = os::DesktopEntry::read(systemFile("org.example.Helper.desktop"), QStringLiteral("helper"));
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->name, QStringLiteral("Example Helper\\Tool"));
    EXPECT_TRUE(helper->noDisplay);

    const auto term = os::DesktopEntry::read(systemFile("org.example.Term.desktop"), QStringLiteral("term"));
    ASSERT_TRUE(term);
    EXPECT_TRUE(term->isTerminal());

    const auto link = os::DesktopEntry::read(systemFile("example-link.desktop"), QStringLiteral("link"));
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->isApplication());

    EXPECT_FALSE(os::DesktopEntry::read(systemFile("not-an-entry.desktop"), QStringLiteral("x")));
    EXPECT_FALSE(os::DesktopEntry::read(systemFile("missing.desktop"), QStringLiteral("x")));
}

TEST(DesktopEntry, NamesFollowTheLocaleThenTheNameThenTheFile)
{
    const auto notes = os::DesktopEntry::read(systemFile("org.example.Notes.desktop"), QStringLiteral("notes"));
    const auto nameless = os::DesktopEntry::read(systemFile("nameless.desktop"), QStringLiteral("nameless"));
    ASSERT_TRUE(notes && nameless);
    struct Case {
        const char* locale;
        const char* notes;
        const char* nameless;
    };
    const Case cases[] = {
        { "zh_CN", "笔记", "nameless" },
        { "zh_TW", "笔记本", "nameless" },
        { "zh_CN.UTF-8", "笔记", "nameless" },
        { "de_AT", "Notizen", "nameless" },
        { "sr_RS@latin", "Beleške", "nameless" },
        { "sr_RS", "Белешке", "nameless" },
        { "en_US", "Notes", "nameless" },
        { "fr_FR", "Notes", "Sans nom" },
        { "C", "Notes", "nameless" },
        { "", "Notes", "nameless" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(notes->displayName(QString::fromUtf8(c.locale)), QString::fromUtf8(c.notes));
        EXPECT_EQ(nameless->displayName(QString::fromUtf8(c.locale)), QString::fromUtf8(c.nameless));
    }
    EXPECT_EQ(notes->displayName(QLocale(QLocale::Chinese, QLocale::China)), QStringLiteral("笔记"));
}

TEST(DesktopEntry, InstalledEntriesAreApplicationsOnePerIdTheUsersFirst)
{
    QTemporaryDir user;
    writeFile(user.filePath(QStringLiteral("org.example.Notes.desktop")),
        "[Desktop Entry]\nType=Application\nName=My Notes\nStartupWMClass=ExNotes\n");
    // The user removes an application the system installs.
    writeFile(user.filePath(QStringLiteral("org.example.Term.desktop")), "[Desktop Entry]\nHidden=true\n");
    const auto entries = os::installedDesktopEntries({ user.path(), kSystem });
    QStringList ids;
    QStringList names;
    for (const auto& entry : entries) {
        ids.append(entry.id);
        names.append(entry.displayName(QStringLiteral("en_US")));
    }
    EXPECT_EQ(ids,
        (QStringList { QStringLiteral("org.example.Notes"), QStringLiteral("nameless"), QStringLiteral("office-writer"),
            QStringLiteral("org.example.Helper") }));
    EXPECT_EQ(names.first(), QStringLiteral("My Notes"));
}

TEST(DesktopEntry, AChosenFileCarriesTheIdOfItsFolder)
{
    QTemporaryDir elsewhere;
    const QString copied = elsewhere.filePath(QStringLiteral("org.example.Copied.desktop"));
    ASSERT_TRUE(QFile::copy(systemFile("org.example.Notes.desktop"), copied));
    QTemporaryDir linked;
    const QString link = linked.filePath(QStringLiteral("applications"));
    ASSERT_TRUE(QFile::link(kSystem, link));

    struct Case {
        const char* name;
        QString path;
        QStringList folders;
        std::optional<QString> id;
    };
    const Case cases[] = {
        { "top folder", systemFile("org.example.Notes.desktop"), { kSystem }, QStringLiteral("org.example.Notes") },
        { "subfolder", systemFile("office/writer.desktop"), { kSystem }, QStringLiteral("office-writer") },
        { "no name", systemFile("nameless.desktop"), { kSystem }, QStringLiteral("nameless") },
        { "not shown in menus", systemFile("org.example.Helper.desktop"), { kSystem },
            QStringLiteral("org.example.Helper") },
        { "outside the folders", copied, { kSystem }, QStringLiteral("org.example.Copied") },
        { "through a linked folder", link + QStringLiteral("/office/writer.desktop"), { link },
            QStringLiteral("office-writer") },
        { "a link, not an application", systemFile("example-link.desktop"), { kSystem }, std::nullopt },
        { "hidden", systemFile("org.example.Gone.desktop"), { kSystem }, std::nullopt },
        { "no entry group", systemFile("not-an-entry.desktop"), { kSystem }, std::nullopt },
        { "missing", systemFile("missing.desktop"), { kSystem }, std::nullopt },
        { "a folder", kSystem, { kSystem }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = os::desktopEntryForFile(c.path, c.folders);
        EXPECT_EQ(entry ? std::optional<QString>(entry->id) : std::nullopt, c.id);
    }
}

// Whatever file the user chooses in the applications folder, the monitor
// names the application's windows with the same identifier.
TEST(DesktopEntry, TheMonitorReportsTheIdOfTheChosenFile)
{
    QTemporaryDir data;
    const QString folder = data.filePath(QStringLiteral("applications"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/office")));
    for (const char* name : { "org.example.Notes.desktop", "org.example.Term.desktop", "office/writer.desktop" }) {
        ASSERT_TRUE(QFile::copy(systemFile(name), QDir(folder).filePath(QString::fromUtf8(name))));
    }
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", data.path().toUtf8());
    os::x11::X11Workspace workspace;
    struct Case {
        const char* file;
        const char* instance;
        const char* cls;
        const char* appId;
    };
    const Case cases[] = {
        { "org.example.Notes.desktop", "exnotes", "ExNotes", "" },
        { "org.example.Notes.desktop", "notes", "Notes", "org.example.Notes" },
        { "org.example.Term.desktop", "term", "Term", "" },
        { "office/writer.desktop", "writer", "Writer", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.cls);
        const auto chosen = os::desktopEntryForFile(QDir(folder).filePath(QString::fromUtf8(c.file)));
        ASSERT_TRUE(chosen);
        const auto app = workspace.describe(
            QString::fromUtf8(c.instance), QString::fromUtf8(c.cls), 7, QString::fromUtf8(c.appId));
        EXPECT_EQ(app.bundleId, chosen->id);
    }
    if (savedDirs.isNull()) {
        qunsetenv("XDG_DATA_DIRS");
    } else {
        qputenv("XDG_DATA_DIRS", savedDirs);
    }
}
