#pragma once

// Helpers for the tests of the X11 backend against real applications: they
// run in a child process of the test executable that uses Qt's xcb platform,
// inside the private desktop of scripts/with-desktop.

#include "QeltPlatform/support/RealApp.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "common/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace qelt::test::x11
{

// True in the child that talks to the X server through Qt.
bool onXcb();

// An editor the desktop tests drive, one per toolkit: GTK 3, Qt, GTK 4, Scintilla.
struct Editor {
    const char* name;
    QString program;
    QStringList arguments; // before the file to open
    QString bundleId;
};
const std::vector<Editor>& editors();
const Editor& mousepad();

// What a file holds, as UTF-8 text; empty when it cannot be read.
QString savedText(const QString& path);

// Every target of the CLIPBOARD selection except the meta targets, with its bytes, as another client sees them.
QList<std::pair<QString, QByteArray>> clipboardAsSeenByOthers();

// Base of every test that drives the X11 desktop: name the fixture X11Desktop…
// so that the driver runs it in the xcb child. Installs the x11 platform.
class DesktopFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // An editor window showing a file with this text, its text view focused.
    std::unique_ptr<RealApp> startEditor(const Editor& editor, const QString& text);
    std::unique_ptr<RealApp> startMousepad(const QString& text)
    {
        return startEditor(mousepad(), text);
    }
    // Mousepad on a file with this text, in front, with its accessibility
    // switched off: only keys reach its text, as in an application that
    // accessibility does not reach.
    std::unique_ptr<RealApp> startMousepadWithoutAccessibility(const QString& text);
    // The stand-in editor data/utf16-text-view.py on a new file with this
    // text, in front with its text focused: a GTK view whose accessibility
    // counts UTF-16 units, as LibreOffice's does. With `lateMs`, a large
    // insertion reaches its accessibility, and a large paste lands, that much
    // later. Without accessibility, only keys reach its text. `options` go
    // to the stand-in as well ("--stop-at-insert-of", "25").
    enum class Reach { accessibility, keysOnly };
    std::unique_ptr<RealApp> startUtf16View(
        const QString& text, int lateMs = 0, Reach reach = Reach::accessibility, const QStringList& options = {});
    // The stand-in editors/text-view-with-widget.py on a new file with this
    // text, in front with its text focused: a GTK 3 text view holding a
    // widget where the text holds U+FFFC (GTK's accessibility counts it as
    // one character and leaves it out of the text it gives).
    std::unique_ptr<RealApp> startTextViewWithWidget(const QString& text);
    // The file the last editor was started on.
    QString lastFile() const;
    // Types key chords with xdotool ("ctrl+Home", "shift+End", …).
    static void keys(const QStringList& sequence);
    // An application that `start` starts, once its window is active and
    // `focused` holds of the focus there, however long a busy machine takes
    // within a generous limit. An application whose focus never shows is
    // started anew, twice at most: a Qt application that announced no focus
    // (its accessibility came up after its window took the focus) is found
    // only by walking its tree, which one lookup may not finish on a busy
    // machine.
    std::unique_ptr<RealApp> startFocused(
        const char* name, const std::function<std::unique_ptr<RealApp>()>& start, const std::function<bool()>& focused);

    std::vector<std::unique_ptr<QTemporaryDir>> m_files;

private:
    // An editor started on a new file with this text, `settings` added to its environment.
    std::unique_ptr<RealApp> startOnNewFile(
        const Editor& editor, const QString& text, const QProcessEnvironment& settings);
};

} // namespace qelt::test::x11
