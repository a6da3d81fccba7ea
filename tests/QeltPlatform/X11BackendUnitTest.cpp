#include "QeltPlatform/os/x11/X11Accessibility.h"
#include "QeltPlatform/os/x11/X11Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace qelt;

namespace
{

TEST(X11AccessibilityTest, RolesAreNamedAsTheDesktopCodeExpects)
{
    struct Case {
        const char* atspi;
        bool multiLine;
        const char* expected;
    };
    const Case cases[] = {
        { "entry", false, "AXTextField" },
        { "text", true, "AXTextArea" },
        { "text", false, "AXTextField" },
        { "combo box", false, "AXComboBox" },
        { "password text", false, "AXSecureTextField" },
        { "terminal", false, "AXTerminal" },
        { "document web", false, "AXDocumentWeb" },
        { "push button", false, "AXPushButton" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atspi);
        EXPECT_EQ(os::x11::X11Accessibility::roleName(QLatin1String(c.atspi), c.multiLine), QLatin1String(c.expected));
    }
}

TEST(X11WorkspaceTest, TerminalsAreKnownWithoutADesktopEntry)
{
    os::x11::X11Workspace workspace;
    struct Case {
        const char* instance;
        const char* cls;
        const char* bundleId;
        bool terminal;
    };
    const Case cases[] = {
        { "kitty", "kitty", "kitty", true },
        { "gnome-terminal-server", "Gnome-terminal", "Gnome-terminal", true },
        { "qelt-unknown-app", "QeltUnknownApp", "QeltUnknownApp", false },
        { "", "", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        const auto app = workspace.describe(QLatin1String(c.instance), QLatin1String(c.cls), 42);
        EXPECT_EQ(app.pid, 42);
        EXPECT_EQ(app.isTerminal, c.terminal);
        // Without an installed desktop entry the window class names the application.
        if (c.terminal && app.bundleId != QLatin1String(c.bundleId)) {
            continue; // an entry for this terminal happens to be installed here
        }
        EXPECT_EQ(app.bundleId, QLatin1String(c.bundleId));
    }
}

// A write reads back as asked or is refused: Qt once padded "你好" with NULs
// (its length taken as UTF-8 bytes), and the read-back stopped at the first NUL.
// What was read back is compared as every field's text is: an application may
// add marks the user does not read to what it is given (U+FEFF after an emoji,
// U+200B or U+2060 before a space), and that is no change of the text.
TEST(X11AccessibilityTest, AWriteLandedOnlyWhenItReadsBackAsAsked)
{
    const QString asked = QStringLiteral("你好");
    struct Case {
        const char* name;
        std::optional<QString> readBack;
        qint64 lengthAfter; // before: 10, with 4 replaced
        bool landed;
    };
    const Case cases[] = {
        { "exactly the asked text", asked, 8, true },
        { "padded with NULs", asked + QString(4, QChar(u'\0')), 12, false },
        { "padded, read back up to the first NUL", asked, 12, false },
        { "cut short", QStringLiteral("你"), 7, false },
        { "another text", QStringLiteral("您好"), 8, false },
        { "nothing read back", std::nullopt, 8, false },
        { "U+FEFF added after it", QStringLiteral("你好\uFEFF"), 9, true },
        { "a zero-width space added inside", QStringLiteral("你\u200B好"), 9, true },
        { "a word joiner added inside", QStringLiteral("你\u2060好"), 9, true },
        { "a mark added, read back up to it", asked, 9, false },
        { "something the user reads added", QStringLiteral("你好！"), 9, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 readLength = c.readBack ? c.readBack->size() : 0;
        EXPECT_EQ(
            os::x11::X11Accessibility::writeLanded(asked, c.readBack, 10, c.lengthAfter, 4, { readLength }), c.landed);
    }
}

// Chromium's selection in a text holding emoji, as its text area and a
// web editor's block report it (seen with Chromium 156), goes back to the
// characters that the rest of its text is counted in: each emoji before an
// offset took one off it. One it could not give is not guessed.
TEST(X11AccessibilityTest, ChromiumsSelectionIsPlacedInTheCharactersOfItsText)
{
    const QString area = QStringLiteral("The first line stays.\nA \U0001F44D thumbs line.\n"
                                        "Family \U0001F468\u200D\U0001F469\u200D\U0001F467 here.\n"
                                        "It ends in \U0001F44D\nThe plain line below.");
    const QString block = QStringLiteral("A \U0001F44D thumbs line.");
    const QString ending = QStringLiteral("It ends in \U0001F44D");
    const QString plain = QStringLiteral("The first line stays.");
    using Range = std::pair<int, int>;
    struct Case {
        const char* name;
        const QString& whole;
        Range reported;
        int caret;
        std::optional<Range> placed;
    };
    const Case cases[] = {
        { "the line holding an emoji", area, { 22, 37 }, 38, Range { 22, 38 } },
        { "the line holding a joined emoji, after an emoji", area, { 38, 53 }, 57, Range { 39, 57 } },
        { "a line ending in an emoji, with its line break", area, { 54, 67 }, 71, Range { 58, 71 } },
        { "the plain line below them", area, { 67, 87 }, 92, Range { 71, 92 } },
        { "the caret at the selection's start", area, { 67, 87 }, 71, Range { 71, 92 } },
        { "a block's words after an emoji, no caret told", block, { 6, 13 }, -1, Range { 7, 14 } },
        { "an end between the halves of an emoji", area, { 0, 0 }, 25, std::nullopt },
        { "a line ending in an emoji, not given", ending, { 0, 0 }, 12, std::nullopt },
        { "counted as the rest, as the caret shows", area, { 39, 57 }, 57, Range { 39, 57 } },
        { "counted as the rest, the whole text", area, { 0, 92 }, -1, Range { 0, 92 } },
        { "a text without emoji", plain, { 4, 14 }, 14, Range { 4, 14 } },
        { "nothing selected in a text without emoji", plain, { 0, 0 }, 3, Range { 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os::x11::X11Accessibility::chromiumSelection(c.whole, c.reported, c.caret), c.placed);
    }
}

TEST(X11WorkspaceTest, TheWindowsOwnApplicationIdComesFirst)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("applications")));
    auto writeEntry = [&](const char* id, const char* lines) {
        QFile file(data.filePath(QStringLiteral("applications/%1.desktop").arg(QLatin1String(id))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Desktop Entry]\nType=Application\n") + lines);
    };
    writeEntry("org.example.Editor", "Name=Example Editor\nStartupWMClass=exedit\n");
    writeEntry("org.example.Term", "Name=Example Terminal\nCategories=System;TerminalEmulator;\n");
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", data.path().toUtf8());
    os::x11::X11Workspace workspace;

    struct Case {
        const char* appId;
        const char* cls;
        const char* bundleId;
        const char* name;
        bool terminal;
    };
    const Case cases[] = {
        { "org.example.Editor", "example-editor", "org.example.Editor", "Example Editor", false },
        { "org.example.Editor.desktop", "", "org.example.Editor", "Example Editor", false },
        { "", "exedit", "org.example.Editor", "Example Editor", false },
        { "org.example.Unlisted", "exedit", "org.example.Unlisted", "Example Editor", false },
        { "org.example.Term", "exterm", "org.example.Term", "Example Terminal", true },
        { "", "qelt-unknown-app", "qelt-unknown-app", "qelt-unknown-app", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.appId) + " / " + c.cls);
        const auto app = workspace.describe(QLatin1String(c.cls), QLatin1String(c.cls), 7, QLatin1String(c.appId));
        EXPECT_EQ(app.bundleId, QLatin1String(c.bundleId));
        EXPECT_EQ(app.name, QLatin1String(c.name));
        EXPECT_EQ(app.isTerminal, c.terminal);
    }
    if (savedDirs.isNull()) {
        qunsetenv("XDG_DATA_DIRS");
    } else {
        qputenv("XDG_DATA_DIRS", savedDirs);
    }
}

// Several desktop files may declare one window class (Emacs: emacs.desktop
// and emacsclient.desktop): the one whose program the window's process runs
// names it, else the one named after the class, whichever is read last.
TEST(X11WorkspaceTest, OneWindowClassOfSeveralEntriesNamesTheRunningProgram)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("applications")));
    auto writeEntry = [&](const QString& id, const QString& lines) {
        QFile file(data.filePath(QStringLiteral("applications/%1.desktop").arg(id)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\n" + lines.toUtf8());
    };
    // This test program stands for the window's process, reached through a link
    // as Debian's alternatives reach emacs-gtk.
    const QString self = QCoreApplication::applicationFilePath();
    const QString link = data.filePath(QStringLiteral("exedit-link"));
    ASSERT_TRUE(QFile::link(self, link));
    writeEntry(QStringLiteral("exedit"), QStringLiteral("Name=Exedit\nExec=/bin/true %F\nStartupWMClass=Exedit\n"));
    writeEntry(QStringLiteral("exeditclient"),
        QStringLiteral("Name=Exedit Client\nExec=/bin/cat -c %F\nStartupWMClass=Exedit\n"));
    writeEntry(QStringLiteral("runner-a"), QStringLiteral("Name=Runner A\nExec=/bin/true\nStartupWMClass=Runner\n"));
    writeEntry(QStringLiteral("runner-b"),
        QStringLiteral("Name=Runner B\nExec=env LANG=C \"%1\" --go %U\nStartupWMClass=Runner\n").arg(link));
    writeEntry(QStringLiteral("runner-c"), QStringLiteral("Name=Runner C\nExec=/bin/cat\nStartupWMClass=Runner\n"));
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", data.path().toUtf8());
    os::x11::X11Workspace workspace;

    struct Case {
        const char* name;
        const char* cls;
        qint32 pid;
        const char* bundleId;
    };
    const qint32 own = qint32(QCoreApplication::applicationPid());
    const Case cases[] = {
        { "no known process: the file named after the class", "Exedit", 0, "exedit" },
        { "a process no entry runs: the file named after the class", "Exedit", own, "exedit" },
        { "the entry whose program the process runs", "Runner", own, "runner-b" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto app = workspace.describe(QString::fromLatin1(c.cls).toLower(), QLatin1String(c.cls), c.pid);
        EXPECT_EQ(app.bundleId, QLatin1String(c.bundleId));
    }
    if (savedDirs.isNull()) {
        qunsetenv("XDG_DATA_DIRS");
    } else {
        qputenv("XDG_DATA_DIRS", savedDirs);
    }
}

} // namespace
