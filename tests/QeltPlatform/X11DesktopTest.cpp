#include "X11DesktopTest.h"

#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/desktop/PasteboardGuard.h"
#include "QeltPlatform/desktop/Replacer.h"
#include "QeltPlatform/desktop/SelectionReader.h"
#include "QeltPlatform/desktop/TextCapture.h"
#include "QeltPlatform/os/DesktopEntry.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/x11/X11Accessibility.h"
#include "QeltPlatform/os/x11/X11Clipboard.h"
#include "QeltPlatform/os/x11/X11Platform.h"
#include "QeltPlatform/os/x11/X11Workspace.h"

#include <QColor>
#include <QCoreApplication>
#include <QMimeData>
#include <QDeadlineTimer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocument>
#include <QTimer>
#include <QThread>

#include <gtest/gtest.h>

#include "common/ChildProcesses.h"
#include "common/PngBytes.h"
#include "common/TestEnvironment.h"

#include <glib.h>

#include <csignal>
#include <cstdio>

using namespace qelt;
using namespace std::chrono_literals;

namespace qelt::test::x11
{

bool onXcb()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QList<std::pair<QString, QByteArray>> clipboardAsSeenByOthers()
{
    QList<std::pair<QString, QByteArray>> result;
    const auto targets
        = QString::fromUtf8(runTool(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", "TARGETS" }))
              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& target : targets) {
        // Asking for DELETE would make xsel delete what it holds.
        if (!os::x11::X11Clipboard::isDataTarget(target)) {
            continue;
        }
        result.append({ target, runTool(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", target }) });
    }
    std::sort(result.begin(), result.end());
    return result;
}

void DesktopFixture::SetUpTestSuite()
{
    if (onXcb()) {
        os::install(os::makeX11Platform());
    }
}

void DesktopFixture::TearDownTestSuite()
{
    os::install(nullptr);
}

void DesktopFixture::SetUp()
{
    if (!onXcb()) {
        GTEST_SKIP() << "runs in the xcb child of X11Backend.RealApplicationsUnderX";
    }
}

const std::vector<Editor>& editors()
{
    static const std::vector<Editor> list {
        { "mousepad (GTK 3)", QStringLiteral("mousepad"), { QStringLiteral("--disable-server") },
            QStringLiteral("org.xfce.mousepad") },
        { "featherpad (Qt)", QStringLiteral("featherpad"), { QStringLiteral("--standalone") },
            QStringLiteral("featherpad") },
        { "gnome-text-editor (GTK 4)", QStringLiteral("gnome-text-editor"), { QStringLiteral("--standalone") },
            QStringLiteral("org.gnome.TextEditor") },
        { "geany (Scintilla)", QStringLiteral("geany"), { QStringLiteral("--new-instance") }, QStringLiteral("geany") },
    };
    return list;
}

const Editor& mousepad()
{
    return editors().front();
}

std::unique_ptr<RealApp> DesktopFixture::startEditor(const Editor& editor, const QString& text)
{
    // Its text view takes the focus a moment after the window appears.
    return startFocused(
        editor.name, [&] { return startOnNewFile(editor, text, {}); },
        [] { return AX::role(AX::focusedElement()) == AXRole::textArea; });
}

std::unique_ptr<RealApp> DesktopFixture::startFocused(
    const char* name, const std::function<std::unique_ptr<RealApp>()>& start, const std::function<bool()>& focused)
{
    std::unique_ptr<RealApp> app;
    for (int attempt = 0; attempt < 3; ++attempt) {
        app.reset();
        app = start();
        if (!app->waitUntilActive()) {
            ADD_FAILURE() << name << " never became the active window";
            return app;
        }
        if (waitUntil(focused, 20000)) {
            return app;
        }
    }
    const auto element = AX::focusedElement();
    ADD_FAILURE() << name << "'s text view never got the focus (the focus found: "
                  << AX::role(element).value_or(QStringLiteral("none")).toStdString() << ")";
    return app;
}

std::unique_ptr<RealApp> DesktopFixture::startOnNewFile(
    const Editor& editor, const QString& text, const QProcessEnvironment& settings)
{
    m_files.emplace_back(std::make_unique<QTemporaryDir>());
    const QString path = lastFile();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    return std::make_unique<RealApp>(editor.program, editor.arguments + QStringList { path }, settings);
}

std::unique_ptr<RealApp> DesktopFixture::startMousepadWithoutAccessibility(const QString& text)
{
    QProcessEnvironment settings;
    // GTK leaves its accessibility bridge out.
    settings.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    auto app = startOnNewFile(mousepad(), text, settings);
    EXPECT_TRUE(app->waitUntilActive()) << "mousepad never became the active window";
    return app;
}

std::unique_ptr<RealApp> DesktopFixture::startUtf16View(
    const QString& text, int lateMs, Reach reach, const QStringList& options)
{
    QStringList arguments { QStringLiteral(QELT_TEST_DATA_DIR "/utf16-text-view.py") };
    if (lateMs > 0) {
        arguments << QStringLiteral("--late") << QString::number(lateMs);
    }
    arguments << options;
    const Editor view { "utf16-text-view", QStringLiteral("/usr/bin/python3"), arguments,
        QStringLiteral("utf16-text-view") };
    QProcessEnvironment settings;
    if (reach == Reach::keysOnly) {
        settings.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    }
    if (reach == Reach::accessibility) {
        return startFocused(
            "the UTF-16 text view", [&] { return startOnNewFile(view, text, settings); },
            [&] { return AX::string(AX::focusedElement(), AXAttribute::value) == text; });
    }
    auto app = startOnNewFile(view, text, settings);
    EXPECT_TRUE(app->waitUntilActive()) << "the UTF-16 text view never became the active window";
    // Out of accessibility's reach, a key typed and taken back shows
    // that its text has the keys. A key that reaches a window just shown
    // before its toolkit takes keys is lost: typed again until one lands,
    // and every one that landed taken back.
    QString saved;
    const auto typedBefore = [&] {
        saved = savedText(lastFile());
        return saved.size() > text.size() && saved.endsWith(text);
    };
    bool landed = false;
    for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
        keys({ "x" });
        landed = waitUntil(typedBefore, 3000);
    }
    EXPECT_TRUE(landed) << "the UTF-16 text view's text never had the keys";
    const qsizetype typed = saved.size() - text.size();
    EXPECT_EQ(saved.left(typed), QString(typed, QLatin1Char('x')));
    for (qsizetype i = 0; i < typed; ++i) {
        keys({ "BackSpace" });
    }
    EXPECT_TRUE(waitUntil([&] { return savedText(lastFile()) == text; }));
    return app;
}

std::unique_ptr<RealApp> DesktopFixture::startTextViewWithWidget(const QString& text)
{
    const Editor view { "text-view-with-widget", QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(QELT_SOURCE_DIR "/tests/editors/text-view-with-widget.py") },
        QStringLiteral("text-view-with-widget") };
    const QString given = QString(text).remove(QChar(0xFFFC));
    return startFocused(
        "the text view holding a widget", [&] { return startOnNewFile(view, text, {}); },
        [&] { return AX::string(AX::focusedElement(), AXAttribute::value) == given; });
}

QString savedText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString DesktopFixture::lastFile() const
{
    return m_files.back()->filePath(QStringLiteral("note.txt"));
}

void DesktopFixture::keys(const QStringList& sequence)
{
    runTool(QStringLiteral("xdotool"),
        QStringList { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20") } + sequence);
    QThread::msleep(80);
    QCoreApplication::processEvents();
}

} // namespace qelt::test::x11

namespace
{

using test::runTool;
using test::x11::RealApp;
using test::x11::savedText;
using test::x11::waitUntil;

// The driver: runs the desktop tests below in a child process on Qt's xcb
// platform (this executable itself runs offscreen).
TEST(X11Backend, RealApplicationsUnderX)
{
    if (test::x11::onXcb()) {
        GTEST_SKIP() << "this is the child process";
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "no X display: run the suite under scripts/with-desktop";
    }
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=X11Desktop*") });
    ASSERT_TRUE(child.waitForStarted(10000));
    // The tests take a few minutes, more on a busy machine: the limit lies
    // just inside ctest's own, so that what the child said is shown.
    const bool finished = child.waitForFinished(840000);
    const QByteArray output = child.readAll();
    ASSERT_TRUE(finished) << output.toStdString();
    // A test of the child that failed or skipped ends it with another status.
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}

class X11Desktop : public test::x11::DesktopFixture
{
};

// A stand-in editor started by a test: it writes its text to `path` on every
// change and is served until the test ends it.
void editUntilEnded(QPlainTextEdit& editor, const QString& path)
{
    QObject::connect(&editor, &QPlainTextEdit::textChanged, &editor, [&editor, path] {
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(editor.toPlainText().toUtf8());
            out.commit();
        }
    });
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    test::serveEventsFor(120000);
}

// xsel holds the user's clipboard with these bytes, given to it in `file`;
// false when it does not come to hold them.
bool holdClipboardWithXsel(const QString& file, const QByteArray& bytes)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        return false;
    }
    out.close();
    // xsel takes the clipboard from its background half, after the command
    // has ended; until then the owner before it answers, and after a way that
    // borrowed the clipboard that owner holds the same bytes, with other
    // targets than xsel's (text/plain among them). xsel holds the clipboard
    // once the owner has changed and it serves the bytes.
    auto& pasteboard = os::current().generalPasteboard();
    QCoreApplication::processEvents();
    const qint64 changes = pasteboard.changeCount();
    runTool(QStringLiteral("sh"), { "-c", "xsel --clipboard --input < \"$0\"", file });
    return waitUntil(
        [&] {
            return pasteboard.changeCount() != changes
                && runTool(QStringLiteral("xsel"), { "--clipboard", "--output" }) == bytes;
        },
        60000);
}

// Every target that another client saw before is served again, byte for byte.
void expectEveryTargetKept(
    const QList<std::pair<QString, QByteArray>>& before, const QList<std::pair<QString, QByteArray>>& after)
{
    QStringList afterTargets;
    for (const auto& [target, bytes] : after) {
        afterTargets << target;
    }
    for (const auto& [target, bytes] : before) {
        SCOPED_TRACE(target.toStdString());
        auto found = std::find_if(after.begin(), after.end(), [&](const auto& e) { return e.first == target; });
        ASSERT_NE(found, after.end()) << "after: " << afterTargets.join(u' ').toStdString();
        if (target == QLatin1String("text/plain")) {
            // Qt serves this target from the same value as UTF8_STRING; GTK
            // sends it with CRLF line breaks.
            EXPECT_EQ(found->second, QByteArray(bytes).replace("\r\n", "\n"));
        } else {
            EXPECT_EQ(found->second, bytes);
        }
    }
}

// Where the window's own application id, its desktop file and its class
// differ, the id wins (gnome-text-editor's class is "gnome-text-editor").
TEST_F(X11Desktop, FrontApplicationIsDescribedByItsDesktopEntry)
{
    for (const auto& editor : test::x11::editors()) {
        SCOPED_TRACE(editor.name);
        auto app = startEditor(editor, QStringLiteral("hello"));
        const auto front = os::current().workspace().frontmostApplication();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->pid, app->pid());
        EXPECT_EQ(front->bundleId, editor.bundleId);
        EXPECT_FALSE(front->isTerminal);
        // The entry a person picks in the settings to leave this editor alone
        // names it exactly as the monitor does.
        const auto picked
            = os::desktopEntryForFile(QStringLiteral("/usr/share/applications/%1.desktop").arg(editor.bundleId));
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->id, front->bundleId);
    }
    struct Terminal {
        QString program;
        QString bundleId;
    };
    const Terminal terminals[] = {
        { QStringLiteral("xterm"), QStringLiteral("debian-xterm") },
        { QStringLiteral("lxterminal"), QStringLiteral("lxterminal") },
    };
    for (const auto& terminal : terminals) {
        SCOPED_TRACE(terminal.program.toStdString());
        RealApp app(terminal.program, {});
        ASSERT_TRUE(app.waitUntilActive());
        const auto front = os::current().workspace().frontmostApplication();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->bundleId, terminal.bundleId);
        EXPECT_TRUE(front->isTerminal);
    }
}

// Offsets count UTF-16 units here; Qt counts so too, the other toolkits count
// characters: the emoji before the selection tells them apart.
TEST_F(X11Desktop, ReadsTheSelectionAfterAnEmojiInEveryToolkit)
{
    for (const auto& editor : test::x11::editors()) {
        SCOPED_TRACE(editor.name);
        auto app = startEditor(editor, QStringLiteral("The 😀 quick brown fox"));
        keys({ "ctrl+Home", "Right", "Right", "Right", "Right", "Right", "Right", "shift+Right", "shift+Right",
            "shift+Right", "shift+Right", "shift+Right" });
        const auto focused = AX::focusedElement();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(os::current().accessibility().processId(focused), app->pid());
        EXPECT_EQ(AX::role(focused), AXRole::textArea);
        EXPECT_TRUE(waitUntil([&] { return AX::string(focused, AXAttribute::selectedText) == "quick"; }))
            << AX::string(focused, AXAttribute::selectedText).value_or("(none)").toStdString();
        EXPECT_EQ(AX::selectedRange(focused), (os::TextRange { 7, 5 }));
        EXPECT_EQ(AX::string(focused, os::TextRange { 13, 5 }), QStringLiteral("brown"));
        EXPECT_EQ(AX::string(focused, AXAttribute::value), QStringLiteral("The 😀 quick brown fox"));
        EXPECT_FALSE(AX::focusIsReadOnly());
        EXPECT_FALSE(AX::focusIsTerminal());

        // The word's box lies on the word: a click at its middle puts the
        // caret inside it.
        const auto bounds = os::current().accessibility().copyParameterized(
            focused, AXParameterizedAttribute::boundsForRange, os::AXValue(os::TextRange { 13, 5 }));
        ASSERT_TRUE(bounds && std::holds_alternative<QRectF>(*bounds));
        const QRectF box = std::get<QRectF>(*bounds);
        ASSERT_GT(box.width(), 0);
        runTool(QStringLiteral("xdotool"),
            { "mousemove", QString::number(int(box.center().x())), QString::number(int(box.center().y())), "click",
                "1" });
        EXPECT_TRUE(waitUntil([&] {
            const auto caret = AX::selectedRange(focused);
            return caret && caret->length == 0 && caret->location > 13 && caret->location < 18;
        })) << "box "
            << box.x() << "," << box.y() << " " << box.width() << "x" << box.height() << ", caret at "
            << AX::selectedRange(focused).value_or(os::TextRange { -1, 0 }).location;
    }
}

// What is read back is exactly what was asked, in every toolkit: no NUL
// padding, nothing cut at the first non-ASCII character.
TEST_F(X11Desktop, WritesBackExactlyThroughAccessibility)
{
    const QString texts[] = {
        QStringLiteral("I can't make it tomorrow, thanks"),
        QStringLiteral("你好，明天见 😀 see you"),
    };
    for (const auto& editor : test::x11::editors()) {
        for (const QString& text : texts) {
            SCOPED_TRACE(std::string(editor.name) + ": " + text.toStdString());
            auto app = startEditor(editor, QStringLiteral("我明天不能来 thanks\nsecond line"));
            keys({ "ctrl+a" });
            ASSERT_TRUE(waitUntil([] {
                return AX::string(AX::focusedElement(), AXAttribute::selectedText)
                    == QStringLiteral("我明天不能来 thanks\nsecond line");
            }));
            auto task = Replacer().replace(QStringLiteral("我明天不能来 thanks\nsecond line"), text,
                AppProfile::defaultProfile(editor.bundleId), qint32(app->pid()));
            const auto outcome = QCoro::waitFor(task);
            EXPECT_EQ(outcome.path, Replacer::Path::ax);
            EXPECT_TRUE(waitUntil([&] { return AX::string(AX::focusedElement(), AXAttribute::value) == text; }))
                << AX::string(AX::focusedElement(), AXAttribute::value).value_or("(none)").toStdString();
            // What the user's file gets. Some editors end a saved file with a line break.
            keys({ "ctrl+s" });
            QByteArray saved;
            EXPECT_TRUE(waitUntil([&] {
                QFile file(lastFile());
                saved = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                return saved == text.toUtf8() || saved == text.toUtf8() + '\n';
            })) << saved.toHex(' ').toStdString();
        }
    }
}

TEST_F(X11Desktop, CapturesAMultiLineFieldWithLineFeeds)
{
    const QString text = QStringLiteral("first line\n第二行 😀\nthird line");
    for (const auto& editor : test::x11::editors()) {
        SCOPED_TRACE(editor.name);
        auto app = startEditor(editor, text);
        auto task = TextCapture().captureAll();
        const auto outcome = QCoro::waitFor(task);
        ASSERT_TRUE(outcome.has_value()) << outcome.error().description().toStdString();
        EXPECT_EQ(outcome->text, text);
    }
}

// A range's box reaches from its first line's top to its last line's bottom
// and lies on its words (GTK's boxes are joined from the range's two ends:
// asked whole, a long range costs it a display-server question per
// character). Qt's plain text editor places the box of every line on its
// first line, whatever it is asked: featherpad is left out.
TEST_F(X11Desktop, ARangesBoxSpansItsLines)
{
    const QString text = QStringLiteral("alpha bravo charlie\ndelta echo foxtrot\ngolf hotel india");
    const auto boxOf = [](const os::ElementRef& focused, qint64 location, qint64 length) -> std::optional<QRectF> {
        const auto bounds = os::current().accessibility().copyParameterized(
            focused, AXParameterizedAttribute::boundsForRange, os::AXValue(os::TextRange { location, length }));
        if (!bounds || !std::holds_alternative<QRectF>(*bounds)) {
            return std::nullopt;
        }
        return std::get<QRectF>(*bounds);
    };
    for (const auto& editor : test::x11::editors()) {
        if (editor.program == QLatin1String("featherpad")) {
            continue;
        }
        SCOPED_TRACE(editor.name);
        auto app = startEditor(editor, text);
        const auto focused = AX::focusedElement();
        ASSERT_NE(focused, nullptr);
        const auto bravo = boxOf(focused, text.indexOf(QLatin1String("bravo")), 5);
        const auto hotel = boxOf(focused, text.indexOf(QLatin1String("hotel")), 5);
        const auto across = boxOf(focused, text.indexOf(QLatin1String("bravo")),
            text.indexOf(QLatin1String("hotel")) + 5 - text.indexOf(QLatin1String("bravo")));
        ASSERT_TRUE(bravo && hotel && across);
        ASSERT_GT(bravo->height(), 0);
        EXPECT_NEAR(across->top(), bravo->top(), 2);
        EXPECT_NEAR(across->bottom(), hotel->bottom(), 2);
        EXPECT_LE(across->left(), bravo->left() + 1);
        EXPECT_GE(across->right(), hotel->right() - 1);
        // Three lines high, and on the screen where the words are: a click
        // at the one-line box's middle lands inside its word.
        EXPECT_GT(across->height(), 2.5 * bravo->height());
        runTool(QStringLiteral("xdotool"),
            { "mousemove", QString::number(int(hotel->center().x())), QString::number(int(hotel->center().y())),
                "click", "1" });
        const qint64 hotelAt = text.indexOf(QLatin1String("hotel"));
        EXPECT_TRUE(waitUntil([&] {
            const auto caret = AX::selectedRange(focused);
            return caret && caret->length == 0 && caret->location > hotelAt && caret->location < hotelAt + 5;
        }));
    }
}

// The connection a GTK application offers of its own is met on the AT-SPI
// thread and served there: nothing of libatspi is attached to the main
// thread's context (whose loop would otherwise run its handlers beside that
// thread). Sources get ids in one sequence across contexts: every source made
// while the application is first met is looked for in the default context.
TEST_F(X11Desktop, AnApplicationsOwnConnectionIsServedByTheAccessibilityThreadAlone)
{
    const auto nextSourceId = [] {
        GSource* probe = g_idle_source_new();
        const guint id = g_source_attach(probe, nullptr);
        g_source_destroy(probe);
        g_source_unref(probe);
        return id;
    };
    const guint before = nextSourceId();
    auto app = startMousepad(QStringLiteral("The quick brown fox"));
    keys({ "ctrl+Home", "shift+ctrl+Right" });
    const auto focused = AX::focusedElement();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(os::current().accessibility().processId(focused), app->pid());
    EXPECT_TRUE(waitUntil([&] { return AX::string(focused, AXAttribute::selectedText) == "The"; }));
    const guint after = nextSourceId();
    QStringList onTheMainContext;
    for (guint id = before + 1; id < after; ++id) {
        if (GSource* source = g_main_context_find_source_by_id(g_main_context_default(), id)) {
            const char* name = g_source_get_name(source);
            onTheMainContext << QStringLiteral("%1 (%2)").arg(id).arg(QString::fromUtf8(name ? name : "unnamed"));
        }
    }
    EXPECT_TRUE(onTheMainContext.isEmpty()) << onTheMainContext.join(QStringLiteral(", ")).toStdString();
}

// GTK 4 marks only its windows as showing and answers no collection query; a
// fresh interface has seen no focus event yet and must still find the focus.
TEST_F(X11Desktop, FindsTheFocusWithoutAFocusEvent)
{
    for (const auto& editor : test::x11::editors()) {
        SCOPED_TRACE(editor.name);
        auto app = startEditor(editor, QStringLiteral("some text"));
        os::x11::X11Accessibility fresh;
        // One lookup gives up after as long as one unanswered call: on a
        // loaded machine an application may answer only a later one.
        std::optional<os::AXValue> value;
        ASSERT_TRUE(waitUntil(
            [&] {
                value = fresh.copyValue(fresh.systemWide(), AXAttribute::focusedUIElement);
                return value && std::holds_alternative<os::ElementRef>(*value);
            },
            60000));
        const auto& focused = std::get<os::ElementRef>(*value);
        EXPECT_EQ(fresh.processId(focused), app->pid());
        const auto role = fresh.copyValue(focused, AXAttribute::role);
        ASSERT_TRUE(role && std::holds_alternative<QString>(*role));
        EXPECT_EQ(std::get<QString>(*role), AXRole::textArea);
    }
}

TEST_F(X11Desktop, ReadsTheSelectedTextAndItsRoleInMousepad)
{
    auto mousepad = startMousepad(QStringLiteral("The quick brown fox jumps"));
    keys({ "ctrl+Home", "Right", "Right", "Right", "Right", "shift+Right", "shift+Right", "shift+Right", "shift+Right",
        "shift+Right" });
    const auto focused = AX::focusedElement();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(os::current().accessibility().processId(focused), mousepad->pid());
    EXPECT_TRUE(AXRole::isEditable(AX::role(focused)));
    EXPECT_EQ(AX::string(focused, AXAttribute::selectedText), QStringLiteral("quick"));
    EXPECT_EQ(AX::selectedRange(focused), (os::TextRange { 4, 5 }));
    EXPECT_EQ(AX::string(focused, os::TextRange { 10, 5 }), QStringLiteral("brown"));
    EXPECT_EQ(AX::string(focused, AXAttribute::value), QStringLiteral("The quick brown fox jumps"));
    EXPECT_FALSE(AX::focusIsReadOnly());
    EXPECT_FALSE(AX::focusIsTerminal());
    const auto bounds = os::current().accessibility().copyParameterized(
        focused, AXParameterizedAttribute::boundsForRange, os::AXValue(os::TextRange { 4, 5 }));
    ASSERT_TRUE(bounds);
    ASSERT_TRUE(std::holds_alternative<QRectF>(*bounds));
    EXPECT_GT(std::get<QRectF>(*bounds).width(), 0);
    // Mousepad has an Edit menu whose Paste item is enabled, laid out as the
    // Edit-menu probe walks it: bar item "Edit", its one menu, the menu's items.
    EXPECT_TRUE(AX::canPaste(qint32(mousepad->pid())));
    const auto app = os::current().accessibility().applicationElement(qint32(mousepad->pid()));
    const auto bar = AX::element(app, AXAttribute::menuBar);
    ASSERT_NE(bar, nullptr);
    auto children = [](const AX::Element& e) {
        auto v = AX::copyValue(e, AXAttribute::children);
        return v && std::holds_alternative<QList<os::ElementRef>>(*v) ? std::get<QList<os::ElementRef>>(*v)
                                                                      : QList<os::ElementRef> {};
    };
    QStringList editItems;
    for (const auto& barItem : children(bar)) {
        if (AX::string(barItem, AXAttribute::title) == QLatin1String("Edit")) {
            const auto menus = children(barItem);
            ASSERT_EQ(menus.size(), 1);
            for (const auto& item : children(menus.first())) {
                editItems << AX::string(item, AXAttribute::title).value_or(QString());
            }
        }
    }
    EXPECT_TRUE(editItems.contains(QStringLiteral("Paste"))) << editItems.join(u'|').toStdString();
}

TEST_F(X11Desktop, SetsTheSelectedTextThroughAccessibility)
{
    auto mousepad = startMousepad(QStringLiteral("我明天不能来 thanks"));
    keys({ "ctrl+Home", "shift+End" });
    auto task
        = Replacer().replace(QStringLiteral("我明天不能来 thanks"), QStringLiteral("I can't make it tomorrow, thanks"),
            AppProfile::defaultProfile(QStringLiteral("org.xfce.mousepad")), qint32(mousepad->pid()));
    const auto outcome = QCoro::waitFor(task);
    EXPECT_EQ(outcome.path, Replacer::Path::ax);
    EXPECT_TRUE(waitUntil([] {
        return AX::string(AX::focusedElement(), AXAttribute::value)
            == QStringLiteral("I can't make it tomorrow, thanks");
    }));
}

TEST_F(X11Desktop, CaptureRestoresEveryClipboardFormatByteIdentical)
{
    auto mousepad = startMousepad(QStringLiteral("  Please review the draft.\n"));
    // The user's clipboard: a rich copy made by mousepad itself (GTK offers many targets).
    keys({ "ctrl+End", "shift+ctrl+Home", "ctrl+c", "ctrl+End" });
    ASSERT_TRUE(waitUntil([] { return !test::x11::clipboardAsSeenByOthers().isEmpty(); }));
    // Then a foreign owner with bytes no text conversion could reproduce.
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 90));
    const QString png = m_files.back()->filePath(QStringLiteral("user.png"));
    ASSERT_TRUE(image.save(png, "PNG"));

    struct Case {
        const char* name;
        std::function<void()> setUserClipboard;
    };
    const Case cases[] = {
        { "a GTK text copy", [] {} },
        { "a PNG served by another client",
            [&] {
                runTool(QStringLiteral("xclip"), { "-selection", "clipboard", "-t", "image/png", "-i", png });
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUserClipboard();
        QThread::msleep(100);
        const auto before = test::x11::clipboardAsSeenByOthers();
        ASSERT_FALSE(before.isEmpty());

        auto task = TextCapture().captureAll();
        const auto outcome = QCoro::waitFor(task);
        ASSERT_TRUE(outcome.has_value()) << outcome.error().description().toStdString();
        EXPECT_EQ(outcome->text, QStringLiteral("Please review the draft."));

        expectEveryTargetKept(before, test::x11::clipboardAsSeenByOthers());
    }
}

// xsel holds the clipboard, and deletes what it holds when asked for DELETE.
// Each way that borrows the clipboard asks it for its data alone: the text is
// taken at the first try and the user's clipboard comes back byte for byte.
TEST_F(X11Desktop, AClipboardHeldByXselComesBackFromEveryWayThatBorrowsIt)
{
    const QString text = QStringLiteral("Please review the draft.");
    // Out of accessibility's reach, the selection is read by a copy.
    auto mousepad = startMousepadWithoutAccessibility(text);
    const QString users = m_files.back()->filePath(QStringLiteral("users.txt"));
    // Qt serves STRING and TEXT from the UTF-8 text, in Latin-1: text beyond
    // Latin-1 would differ there whoever held it.
    const QByteArray usersBytes = QByteArrayLiteral("the user's own line\nand a second one,\tkept");
    const qint32 pid = qint32(mousepad->pid());

    struct Case {
        const char* name;
        std::function<std::optional<QString>()> read;
    };
    const Case cases[] = {
        { "the capture of a whole field (the rewrite hotkey)",
            [] {
                auto task = TextCapture().captureAll();
                const auto outcome = QCoro::waitFor(task);
                EXPECT_TRUE(outcome.has_value()) << outcome.error().description().toStdString();
                return outcome ? std::optional(outcome->text) : std::nullopt;
            } },
        { "a read of the selection by a copy",
            [pid] {
                keys({ "ctrl+Home", "shift+End" });
                auto profile = AppProfile::defaultProfile(QStringLiteral("org.xfce.mousepad"));
                profile.readStrategy = ReadStrategy::clipboard;
                // The selection made above is older than the gesture: no
                // PRIMARY selection stands in for the copy.
                auto task
                    = SelectionReader().read(profile, pid, std::nullopt, CancelToken(), os::current().clock().now());
                const auto outcome = QCoro::waitFor(task);
                EXPECT_EQ(outcome.path, SelectionReader::Path::clipboard);
                return outcome.selection ? std::optional(outcome.selection->text) : std::nullopt;
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(holdClipboardWithXsel(users, usersBytes));
        const auto before = test::x11::clipboardAsSeenByOthers();
        ASSERT_FALSE(before.isEmpty());

        EXPECT_EQ(c.read(), text);
        expectEveryTargetKept(before, test::x11::clipboardAsSeenByOthers());
        EXPECT_EQ(runTool(QStringLiteral("xsel"), { "--clipboard", "--output" }), usersBytes);
    }
}

// Another application's text is read as Qt reads it, with LF line ends,
// however it is sent: a megabyte whole or in pieces, decoded a slice at a
// time with a character split where one slice ends, or in Latin-1 from an
// owner that offers nothing else.
TEST_F(X11Desktop, AnotherApplicationsCopyIsReadWholeAndExact)
{
    // The first slice ends inside the first Chinese character.
    QString large(128 * 1024 - 1, QLatin1Char('a'));
    const QString line = QStringLiteral("季度数据 🌍 The quarterly numbers.\n");
    while (large.toUtf8().size() < 1024 * 1024) {
        large += line;
    }
    struct Case {
        const char* name;
        QStringList command; // given the file
        QByteArray bytes;
        QString expected;
    };
    const Case cases[] = {
        { "a megabyte in pieces from xclip", { "xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-i" },
            large.toUtf8(), large },
        { "a megabyte in pieces from xsel", { "sh", "-c", "xsel --clipboard --input < \"$0\"" }, large.toUtf8(),
            large },
        { "CR LF line ends", { "xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-i" },
            QByteArrayLiteral("first\r\nsecond\r\n"), QStringLiteral("first\nsecond\n") },
        { "Latin-1 alone", { "xclip", "-selection", "clipboard", "-t", "STRING", "-i" },
            QStringLiteral("café crème").toLatin1(), QStringLiteral("café crème") },
    };
    auto& pasteboard = os::current().generalPasteboard();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("copy.txt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        const qint64 changes = pasteboard.changeCount();
        runTool(c.command.first(), c.command.mid(1) + QStringList { path });
        ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != changes; }));

        auto task = pasteboard.readPlainText(std::chrono::seconds(10));
        const std::optional<QString> read = QCoro::waitFor(task);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->size(), c.expected.size());
        EXPECT_TRUE(*read == c.expected) << read->left(40).toStdString();
        EXPECT_TRUE(read == pasteboard.plainText());
    }
}

// Everything another application holds on the clipboard, read while the main
// thread goes on, is what Qt's own read gives, format for format and byte for
// byte: GTK's text targets, text with a closing NUL, Latin-1 alone, markup
// and a browser's address in UTF-16 (made UTF-8, as Qt makes them), markup
// and addresses in UTF-8, a picture, bytes of an application's own, and a
// large picture handed over in pieces.
TEST_F(X11Desktop, TheClipboardReadWhileTheMainThreadGoesOnHoldsWhatQtsReadGives)
{
    auto mousepad = startMousepad(QStringLiteral("Please review the draft ✓\nIt is due on Friday."));
    const QByteArray png = test::filledPng(QSize(64, 32), QColor(200, 30, 90), QImage::Format_RGB32);
    // Incompressible, so that it is handed over in pieces.
    QByteArray large(3 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i) {
        large[i] = char((i * 7919 + (i >> 9) * 104729) & 0xff);
    }
    const auto utf16 = [](const QString& text, bool byteOrderMark) {
        QByteArray bytes = byteOrderMark ? QByteArray("\xff\xfe", 2) : QByteArray();
        bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return bytes;
    };
    struct Case {
        const char* name;
        // Held by xclip under this target; none: copied in mousepad.
        const char* target;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "a GTK copy", nullptr, {} },
        { "text with a closing NUL", "UTF8_STRING", QByteArray("the draft \xe2\x9c\x93", 13) + '\0' },
        { "Latin-1 alone", "STRING", QStringLiteral("café crème").toLatin1() },
        { "markup in UTF-16 with a byte order mark", "text/html", utf16(QStringLiteral("<b>the draft</b> ✓"), true) },
        { "markup in UTF-8", "text/html", QByteArrayLiteral("<b>the draft</b> \xe2\x9c\x93") },
        { "a browser's address in UTF-16", "text/x-moz-url",
            utf16(QStringLiteral("https://example.com/draft\nThe draft"), false) },
        { "addresses in UTF-8", "text/uri-list", QByteArrayLiteral("file:///tmp/one.txt\r\nfile:///tmp/two.txt\r\n") },
        { "a picture", "image/png", png },
        { "bytes of an application's own", "application/x-qelt-test", QByteArray("\x00\x01\xfe\xff own", 8) },
        { "a large picture in pieces", "image/x-qelt-large", large },
    };
    auto& pasteboard = os::current().generalPasteboard();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("held"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 changes = pasteboard.changeCount();
        if (c.target) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
            file.close();
            runTool(QStringLiteral("xclip"), { "-selection", "clipboard", "-t", c.target, "-i", path });
        } else {
            keys({ "ctrl+Home", "shift+ctrl+End", "ctrl+c" });
        }
        ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != changes; }));

        auto task = pasteboard.readItems(std::chrono::seconds(10));
        const std::optional<QList<os::PasteboardItem>> read = QCoro::waitFor(task);
        const QList<os::PasteboardItem> qts = pasteboard.items();
        ASSERT_TRUE(read.has_value());
        ASSERT_FALSE(qts.isEmpty());
        ASSERT_EQ(read->size(), qts.size());
        for (qsizetype i = 0; i < qts.size(); ++i) {
            QStringList formats;
            for (const auto& [format, bytes] : qts.at(i).data) {
                formats << format;
            }
            EXPECT_EQ(read->at(i).data.size(), qts.at(i).data.size()) << formats.join(u' ').toStdString();
            for (qsizetype j = 0; j < std::min(read->at(i).data.size(), qts.at(i).data.size()); ++j) {
                SCOPED_TRACE(qts.at(i).data.at(j).first.toStdString());
                EXPECT_EQ(read->at(i).data.at(j).first, qts.at(i).data.at(j).first);
                EXPECT_TRUE(read->at(i).data.at(j).second == qts.at(i).data.at(j).second)
                    << read->at(i).data.at(j).second.left(80).toHex().toStdString()
                    << " != " << qts.at(i).data.at(j).second.left(80).toHex().toStdString();
            }
        }
    }
}

// Reads of the clipboard that overlap each take their own answers, whole: a
// read of the text and a save of everything ask the owner at the same time,
// and so do two saves (a capture's and a clipboard picture's). A read of some
// formats asks for those alone.
TEST_F(X11Desktop, OverlappingReadsOfTheClipboardEachTakeTheirOwnAnswers)
{
    auto mousepad = startMousepad(QStringLiteral("Please review the draft ✓\nIt is due on Friday."));
    auto& pasteboard = os::current().generalPasteboard();
    const qint64 changes = pasteboard.changeCount();
    keys({ "ctrl+Home", "shift+ctrl+End", "ctrl+c" });
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != changes; }));
    const QList<os::PasteboardItem> qts = pasteboard.items();
    const std::optional<QString> text = pasteboard.plainText();
    ASSERT_FALSE(qts.isEmpty());
    ASSERT_TRUE(text.has_value());
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        auto readText = pasteboard.readPlainText(10s);
        auto firstSave = pasteboard.readItems(10s);
        auto secondSave = pasteboard.readItems(10s);
        EXPECT_EQ(QCoro::waitFor(readText), text);
        EXPECT_EQ(QCoro::waitFor(firstSave), std::optional(qts));
        EXPECT_EQ(QCoro::waitFor(secondSave), std::optional(qts));
    }
    const auto plainOnly = [](const QString& format) { return format == os::PasteboardTypes::plainText; };
    auto readPlain = pasteboard.readItems(10s, {}, plainOnly);
    const std::optional<QList<os::PasteboardItem>> plain = QCoro::waitFor(readPlain);
    ASSERT_TRUE(plain.has_value());
    ASSERT_EQ(plain->size(), 1);
    ASSERT_EQ(plain->first().data.size(), 1);
    EXPECT_EQ(plain->first().data.first().first, os::PasteboardTypes::plainText);
    EXPECT_EQ(QString::fromUtf8(plain->first().data.first().second), *text);
}

// The owner of a copy may hand its text over late: a large copy comes in
// pieces, a busy application answers when it gets to it. Each way that reads
// a copy waits for the text while the main thread goes on: the stand-in
// editor below hands each copy over only once a timer on our event loop has
// seen it asked for, so a read that held up the main thread would get
// nothing. Every read ends with the text, and the user's clipboard comes back
// byte for byte.
TEST_F(X11Desktop, ACopyHandedOverLateIsReadWhileTheMainThreadGoesOn)
{
    QTemporaryDir folder;
    const QString draft = QStringLiteral("Please review the draft.\nIt is due on Friday.");
    const QString note = folder.filePath(QStringLiteral("note.txt"));
    QFile file(note);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(draft.toUtf8());
    file.close();

    // The timer that answers for the editor: it ticks only while the main
    // thread serves its event loop.
    const QString asked = folder.filePath(QStringLiteral("asked"));
    const QString answer = folder.filePath(QStringLiteral("answer"));
    int answered = 0;
    QTimer answering;
    answering.setInterval(10);
    QObject::connect(&answering, &QTimer::timeout, [&] {
        if (QFile::exists(asked) && !QFile::exists(answer)) {
            QFile::remove(asked);
            QFile go(answer);
            if (go.open(QIODevice::WriteOnly)) {
                ++answered;
            }
        }
    });
    answering.start();

    // Out of accessibility's reach (no session bus to find it on), so that
    // every way reads its text by a copy.
    QProcessEnvironment settings;
    settings.insert(QStringLiteral("QELT_LATE_COPY"), folder.path());
    settings.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    RealApp editor(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=X11LateCopyEditor.*") },
        settings);
    ASSERT_TRUE(editor.waitUntilActive());
    // Its text has the keys once a key typed there shows in its file.
    keys({ "ctrl+End", "x" });
    ASSERT_TRUE(waitUntil([&] { return savedText(note) == draft + QLatin1Char('x'); }))
        << savedText(note).toStdString();
    keys({ "BackSpace" });
    ASSERT_TRUE(waitUntil([&] { return savedText(note) == draft; }));
    ASSERT_EQ(AX::focusedElement(), nullptr) << "the stand-in editor is in accessibility's reach";

    const QString users = folder.filePath(QStringLiteral("users.txt"));
    const QByteArray usersBytes = QByteArrayLiteral("the user's own line");
    const qint32 pid = qint32(editor.pid());
    const auto profile = AppProfile::defaultProfile(QStringLiteral("x11-late-copy-editor"));
    const QString result = QStringLiteral("请在周五前审阅草稿。\nIt is due on Friday.");

    struct Case {
        const char* name;
        std::function<void()> read;
    };
    const Case cases[] = {
        { "the capture of a whole field (the rewrite hotkey)",
            [] {
                auto task = TextCapture().captureAll();
                const auto outcome = QCoro::waitFor(task);
                ASSERT_TRUE(outcome.has_value()) << outcome.error().description().toStdString();
                EXPECT_EQ(outcome->text, QStringLiteral("Please review the draft.\nIt is due on Friday."));
            } },
        { "a read of the selection by a copy",
            [&] {
                keys({ "ctrl+Home", "shift+End" });
                auto task
                    = SelectionReader().read(profile, pid, std::nullopt, CancelToken(), os::current().clock().now());
                const auto outcome = QCoro::waitFor(task);
                EXPECT_EQ(outcome.path, SelectionReader::Path::clipboard);
                ASSERT_TRUE(outcome.selection.has_value());
                EXPECT_EQ(outcome.selection->text, QStringLiteral("Please review the draft."));
            } },
        { "the checks by copy around a paste into the whole field",
            [&] {
                auto task = Replacer().replaceField(draft, result, profile, pid);
                const auto outcome = QCoro::waitFor(task);
                EXPECT_EQ(outcome.path, Replacer::Path::paste) << outcome.message.value_or(QString()).toStdString();
                EXPECT_FALSE(outcome.message.has_value());
                EXPECT_TRUE(waitUntil([&] { return savedText(note) == result; })) << savedText(note).toStdString();
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(holdClipboardWithXsel(users, usersBytes));
        const auto before = test::x11::clipboardAsSeenByOthers();
        const int answeredBefore = answered;

        c.read();
        EXPECT_GT(answered, answeredBefore) << "no copy was asked for";
        expectEveryTargetKept(before, test::x11::clipboardAsSeenByOthers());
        EXPECT_EQ(runTool(QStringLiteral("xsel"), { "--clipboard", "--output" }), usersBytes);
    }
}

namespace
{
// A copy of the editor below: each time another client asks for its text,
// it says so with the file "asked" and hands the text over once the file
// "answer" appears, which it takes away.
class CopyHandedOverLate final : public QMimeData
{
public:
    explicit CopyHandedOverLate(QString folder)
        : m_folder(std::move(folder))
    {
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        QFile asked(m_folder + QStringLiteral("/asked"));
        if (asked.open(QIODevice::WriteOnly)) {
            asked.close();
        }
        const QString answer = m_folder + QStringLiteral("/answer");
        const QDeadlineTimer deadline(60000);
        while (!QFile::exists(answer) && !deadline.hasExpired()) {
            QThread::msleep(5);
        }
        QFile::remove(answer);
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    QString m_folder;
};

class LateCopyEditor final : public QPlainTextEdit
{
public:
    explicit LateCopyEditor(QString folder)
        : m_folder(std::move(folder))
    {
    }

protected:
    QMimeData* createMimeDataFromSelection() const override
    {
        auto* copy = new CopyHandedOverLate(m_folder);
        copy->setText(textCursor().selection().toPlainText());
        return copy;
    }

private:
    QString m_folder;
};
} // namespace

// The editor of the test above, whose copies are handed over late: it shows
// "note.txt" of the folder QELT_LATE_COPY names, writes its text back there
// on every change, and hands the text of a copy over as CopyHandedOverLate
// says.
TEST(X11LateCopyEditor, DISABLED_EditsUntilEnded)
{
    const QString folder = qEnvironmentVariable("QELT_LATE_COPY");
    ASSERT_FALSE(folder.isEmpty());
    const QString path = folder + QStringLiteral("/note.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    LateCopyEditor editor(folder);
    editor.setPlainText(QString::fromUtf8(file.readAll()));
    file.close();
    editUntilEnded(editor, path);
}

TEST_F(X11Desktop, PastesAResultAndPutsTheUsersClipboardBack)
{
    auto mousepad = startMousepad(QStringLiteral("draft text"));
    // xclip takes the clipboard from its background half after the command
    // has ended: only then is the test's own write the user's clipboard.
    const qint64 changes = os::current().generalPasteboard().changeCount();
    runTool(QStringLiteral("xclip"), { "-selection", "clipboard", "-t", "text/html", "-i", "/dev/null" });
    ASSERT_TRUE(waitUntil([changes] { return os::current().generalPasteboard().changeCount() != changes; }));
    os::current().generalPasteboard().writeItems(
        { os::PasteboardItem { { { QStringLiteral("text/plain"), QByteArrayLiteral("the user's own text") },
            { QStringLiteral("text/html"), QByteArrayLiteral("<b>the user's own text</b>") } } } });
    const auto before = test::x11::clipboardAsSeenByOthers();
    keys({ "ctrl+a" });

    auto profile = AppProfile::defaultProfile(QStringLiteral("org.xfce.mousepad"));
    profile.writeStrategy = WriteStrategy::pasteOnly;
    auto task = Replacer().replace(
        QStringLiteral("draft text"), QStringLiteral("Hello from the rewrite"), profile, qint32(mousepad->pid()));
    const auto outcome = QCoro::waitFor(task);
    EXPECT_EQ(outcome.path, Replacer::Path::paste);
    EXPECT_TRUE(waitUntil([] {
        return AX::string(AX::focusedElement(), AXAttribute::value) == QStringLiteral("Hello from the rewrite");
    })) << AX::string(AX::focusedElement(), AXAttribute::value).value_or(QString()).toStdString();
    EXPECT_EQ(test::x11::clipboardAsSeenByOthers(), before);
}

// After a whole field was written back, the caret sits at the end of the
// result and nothing is selected: the next key the user types lands after
// the result, whether the application leaves what was written selected (as
// Kate's editor component and LibreOffice with one paragraph do), is out of
// accessibility's reach, so that the check by copy leaves the whole field
// selected, or counts its text in UTF-16 units under another toolkit's name
// than Qt's (as LibreOffice does behind GTK's bridge), where a character
// beyond the basic plane takes two of its units.
TEST_F(X11Desktop, AFieldWrittenBackLeavesTheCaretAfterTheResultWithNothingSelected)
{
    const QString draft = QStringLiteral("draft text");
    const QString result = QStringLiteral("你好，世界 🌍 Qelt");
    struct Case {
        const char* name;
        QString bundleId;
        std::function<std::unique_ptr<RealApp>()> start;
        std::function<QString()> contents;
        Replacer::Path path;
    };
    m_files.emplace_back(std::make_unique<QTemporaryDir>());
    const QString editorFile = m_files.back()->filePath(QStringLiteral("selecting.txt"));
    const Case cases[] = {
        { "an editor that selects what was inserted", QStringLiteral("selecting-editor"),
            [&] {
                QFile file(editorFile);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(draft.toUtf8());
                file.close();
                QProcessEnvironment settings;
                settings.insert(QStringLiteral("QELT_SELECTING_EDITOR"), editorFile);
                auto app = std::make_unique<RealApp>(QCoreApplication::applicationFilePath(),
                    QStringList { QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=X11SelectingEditor.*") },
                    settings);
                EXPECT_TRUE(app->waitUntilActive());
                EXPECT_TRUE(waitUntil([&] { return AX::string(AX::focusedElement(), AXAttribute::value) == draft; }));
                return app;
            },
            [&] { return savedText(editorFile); }, Replacer::Path::ax },
        { "mousepad out of accessibility's reach", QStringLiteral("org.xfce.mousepad"),
            [&] { return startMousepadWithoutAccessibility(draft); },
            [&] {
                keys({ "ctrl+s" });
                QFile file(lastFile());
                return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
            },
            Replacer::Path::paste },
        { "a GTK view whose accessibility counts UTF-16 units", QStringLiteral("utf16-text-view"),
            [&] { return startUtf16View(draft); }, [&] { return savedText(lastFile()); }, Replacer::Path::ax },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = c.start();
        auto task = Replacer().replaceField(draft, result, AppProfile::defaultProfile(c.bundleId), qint32(app->pid()));
        const auto outcome = QCoro::waitFor(task);
        EXPECT_EQ(outcome.path, c.path) << outcome.message.value_or(QString()).toStdString();
        // The user goes on typing.
        keys({ "exclam" });
        const QString expected = result + QLatin1Char('!');
        EXPECT_TRUE(waitUntil([&] { return c.contents() == expected; })) << c.contents().toStdString();
    }
}

// A GTK 3 text view holding a widget anchored among its characters, as a
// composer holds an attachment: GTK counts the widget as one character of the
// field, and leaves it out of the text it gives and of a copy. The field is
// captured as its text alone, its length is the application's count, and the
// rewrite replaces all of it, the widget with it, through accessibility and
// by a paste alike: nothing of the draft stays beside the result, and the next
// key typed goes after it.
TEST_F(X11Desktop, AFieldHoldingAWidgetIsCapturedAsItsTextAndReplacedWhole)
{
    const QString draft = QStringLiteral("请看一下\uFFFC这份草稿。");
    const QString text = QStringLiteral("请看一下这份草稿。");
    const QString result = QStringLiteral("Please look at this draft 🌍.");
    struct Case {
        const char* name;
        WriteStrategy write;
        Replacer::Path path;
    };
    const Case cases[] = {
        { "through accessibility", WriteStrategy::axPreferred, Replacer::Path::ax },
        { "by a paste", WriteStrategy::pasteOnly, Replacer::Path::paste },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = startTextViewWithWidget(draft);
        EXPECT_EQ(AX::numberOfCharacters(AX::focusedElement()), text.size() + 1);
        auto capture = TextCapture().captureAll();
        const auto captured = QCoro::waitFor(capture);
        ASSERT_TRUE(captured.has_value()) << captured.error().description().toStdString();
        EXPECT_EQ(captured->text, text);
        AppProfile profile = AppProfile::defaultProfile(QStringLiteral("text-view-with-widget"));
        profile.writeStrategy = c.write;
        auto task = Replacer().replaceField(captured->text, result, profile, qint32(app->pid()), {}, captured->field);
        const auto outcome = QCoro::waitFor(task);
        EXPECT_EQ(outcome.path, c.path) << outcome.message.value_or(QString()).toStdString();
        EXPECT_TRUE(waitUntil([&] { return savedText(lastFile()) == result; })) << savedText(lastFile()).toStdString();
        // The user goes on typing.
        keys({ "exclam" });
        EXPECT_TRUE(waitUntil([&] { return savedText(lastFile()) == result + QLatin1Char('!'); }))
            << savedText(lastFile()).toStdString();
    }
}

// The editor of the test above that leaves what was inserted selected, as
// Kate's editor component does with a paste and LibreOffice Writer with an
// accessibility write into a single paragraph. It shows the file named by
// QELT_SELECTING_EDITOR and writes its text back there on every change.
TEST(X11SelectingEditor, DISABLED_EditsUntilEnded)
{
    const QString path = qEnvironmentVariable("QELT_SELECTING_EDITOR");
    ASSERT_FALSE(path.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QPlainTextEdit editor;
    editor.setPlainText(QString::fromUtf8(file.readAll()));
    file.close();
    QObject::connect(editor.document(), &QTextDocument::contentsChange, &editor, [&editor](int at, int, int added) {
        // One typed character stays as it is.
        if (added < 2) {
            return;
        }
        QTimer::singleShot(0, &editor, [&editor, at, added] {
            QTextCursor cursor = editor.textCursor();
            cursor.setPosition(at);
            cursor.setPosition(at + added, QTextCursor::KeepAnchor);
            editor.setTextCursor(cursor);
        });
    });
    editUntilEnded(editor, path);
}

// A large rewrite reaches the application late: its accessibility shows the
// text late, as on a busy machine or where an application builds its
// accessible text apart from its document, or, out of accessibility's reach,
// its paste lands late, between two of the looks that select and copy the
// field (never between a look's select-all and its copy, which would leave
// that copy nothing to copy). The write is judged once the field has
// settled: the field holds the answer once, without the draft, the outcome is
// a success with nothing for the user to paste, and the user's clipboard is
// theirs.
TEST_F(X11Desktop, ALargeWriteThatLandsLateIsJudgedOnceSettled)
{
    const QString draft = QStringLiteral("请把这份草稿改得正式一些");
    const QString line = QStringLiteral("The quarterly numbers are in the attached sheet. 季度数据在附件里 🌍\n");
    QString answer;
    while (answer.toUtf8().size() < 1024 * 1024) {
        answer += line;
    }
    answer = answer.trimmed();
    struct Case {
        const char* name;
        Reach reach;
        Replacer::Path path;
    };
    const Case cases[] = {
        { "its accessibility shows the text late", Reach::accessibility, Replacer::Path::ax },
        { "out of accessibility's reach, its paste lands late", Reach::keysOnly, Replacer::Path::paste },
    };
    auto& pasteboard = os::current().generalPasteboard();
    const QString users = QStringLiteral("the user's own text");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pasteboard.writeItems({ os::PasteboardItem { { { QStringLiteral("text/plain"), users.toUtf8() } } } });
        auto app = startUtf16View(draft, 2000, c.reach);
        auto task = Replacer().replaceField(
            draft, answer, AppProfile::defaultProfile(QStringLiteral("utf16-text-view")), qint32(app->pid()));
        const auto outcome = QCoro::waitFor(task);
        EXPECT_EQ(outcome.path, c.path) << outcome.message.value_or(QString()).toStdString();
        EXPECT_FALSE(outcome.message.has_value()) << outcome.message.value_or(QString()).toStdString();
        QString saved;
        EXPECT_TRUE(waitUntil([&] {
            saved = savedText(lastFile());
            return saved == answer;
        })) << saved.size()
            << " units, beginning " << saved.left(40).toStdString();
        EXPECT_FALSE(saved.contains(draft));
        const QString clipboard = pasteboard.plainText().value_or(QString());
        EXPECT_TRUE(clipboard == users) << clipboard.size() << " units, beginning " << clipboard.left(40).toStdString();
    }
}

// The stand-in stops itself (SIGSTOP) the moment the write into its selection
// through accessibility reaches it, before it takes or answers it, and goes on
// only once the run has ended, or has said that it waits for the application
// to answer after its own wait for the write: however late anything runs, the
// stand-in stays silent past that wait. What it takes then lands once, and
// nothing is sent beside it (a paste sent meanwhile landed after it, and the
// line held the answer twice). A run that waits for the answer finds the
// result in the line's place, written through accessibility. One that the user
// stopped waiting for (while the write itself still waited), or whose wait for
// the answer ran out, sent nothing more: the result is on the clipboard, and
// the note says that the rewrite may still appear.
TEST_F(X11Desktop, AWriteIntoASelectionLeftUnansweredIsFollowedByNothingUntilTheApplicationAnswers)
{
    const QString line = QStringLiteral("我明天不能来");
    const QString draft = QStringLiteral("第一行\n") + line + QStringLiteral("\n第三行");
    const QString answer = QStringLiteral("I can't make it tomorrow, sorry.");
    const QString written = QStringLiteral("第一行\n") + answer + QStringLiteral("\n第三行");
    struct Case {
        const char* name;
        // Let go once the run says that it waits for the application's
        // answer (else once the run has ended).
        bool letGoWhileWaiting;
        // The user stops waiting as soon as the stand-in has stopped.
        bool stop;
        Duration answerWait;
        Replacer::Path path;
        std::optional<QString> message;
    };
    const Case cases[] = {
        { "let go while the run waits for its answer: found written, nothing else sent", true, false, 5min,
            Replacer::Path::ax, std::nullopt },
        { "the user stops waiting while the write waits: nothing else sent, the rewrite may still appear", false, true,
            5min, Replacer::Path::unchecked, Replacer::stoppedMessage() },
        { "silent for longer than the wait for its answer: nothing else sent, the rewrite may still appear", false,
            false, 2s, Replacer::Path::unchecked, Replacer::unansweredMessage() },
    };
    auto& pasteboard = os::current().generalPasteboard();
    const QString users = QStringLiteral("the user's own text");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pasteboard.writeItems({ os::PasteboardItem { { { QStringLiteral("text/plain"), users.toUtf8() } } } });
        auto app = startUtf16View(
            draft, 0, Reach::accessibility, { QStringLiteral("--stop-at-insert-of"), QString::number(answer.size()) });
        const qint64 pid = app->pid();
        const auto goOn = qScopeGuard([pid] { ::kill(pid_t(pid), SIGCONT); });
        ASSERT_TRUE(AX::setValue(
            AX::focusedElement(), AXAttribute::selectedTextRange, os::AXValue(os::TextRange { 4, line.size() })));
        ASSERT_TRUE(waitUntil([&] { return AX::string(AX::focusedElement(), AXAttribute::selectedText) == line; }));
        const test::LogCapture logs;
        CancelSource stop;
        Replacer replacer;
        replacer.answerTimeout = c.answerWait;
        auto task = replacer.replace(
            line, answer, AppProfile::defaultProfile(QStringLiteral("utf16-text-view")), qint32(pid), stop.token());
        ASSERT_TRUE(waitUntil([&] { return test::processStopped(pid) || task.isReady(); }))
            << "the write never reached the stand-in";
        if (c.stop) {
            stop.cancel();
        }
        const auto mayGoOn = [&] {
            return task.isReady() || (c.letGoWhileWaiting && logs.contains(QStringLiteral("写回：应用还没有响应")));
        };
        ASSERT_TRUE(waitUntil(mayGoOn, 180000)) << "the run neither ended nor waited for the answer";
        // A run that ended did so while the stand-in was still silent.
        EXPECT_TRUE(test::processStopped(pid));
        ::kill(pid_t(pid), SIGCONT);
        const auto outcome = QCoro::waitFor(task);
        EXPECT_EQ(outcome.path, c.path) << outcome.message.value_or(QString()).toStdString();
        EXPECT_EQ(outcome.message, c.message) << outcome.message.value_or(QString()).toStdString();

        // The field settles as the answer in the line's place, once: a key
        // typed now lands after whatever it was sent before, and nothing of
        // the clipboard is fetched for a paste.
        EXPECT_TRUE(waitUntil([&] { return savedText(lastFile()) == written; })) << savedText(lastFile()).toStdString();
        keys({ "exclam" });
        EXPECT_TRUE(waitUntil([&] {
            const QString now = savedText(lastFile());
            return now.count(QLatin1Char('!')) == 1 && QString(now).remove(QLatin1Char('!')) == written;
        })) << savedText(lastFile()).toStdString();
        EXPECT_EQ(savedText(lastFile()).count(answer), 1) << savedText(lastFile()).toStdString();
        EXPECT_EQ(pasteboard.fetchCount(), 0);
        const QString clipboard = pasteboard.plainText().value_or(QString());
        EXPECT_EQ(clipboard.toStdString(), (c.path == Replacer::Path::ax ? users : answer).toStdString());
    }
}

// Another client took the clipboard at the server's current time (xclip
// does; so does an application answering its own key press) and our side has
// not seen it yet: a write right after still takes the clipboard, or a paste
// would insert the other client's content and the user's text be lost.
TEST_F(X11Desktop, AWriteRightAfterAnotherClientTookTheClipboardTakesIt)
{
    auto& pasteboard = os::current().generalPasteboard();
    pasteboard.writeItems(
        { os::PasteboardItem { { { QStringLiteral("text/plain"), QByteArrayLiteral("earlier") } } } });
    QCoreApplication::processEvents();

    // The other client: this executable again, holding the clipboard until it
    // loses it. Its word that it holds it is read without serving our events,
    // so that the change of owner stays unread here.
    QProcess holder;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QELT_CLIPBOARD_HOLDER"), QStringLiteral("1"));
    holder.setProcessEnvironment(env);
    holder.setReadChannel(QProcess::StandardError);
    holder.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=X11ClipboardHolder.*"), QStringLiteral("--gtest_also_run_disabled_tests") });
    QByteArray said;
    const QDeadlineTimer deadline(20000);
    while (!said.contains("holding the clipboard") && holder.waitForReadyRead(int(deadline.remainingTime()))) {
        said += holder.readAllStandardError();
    }
    ASSERT_TRUE(said.contains("holding the clipboard")) << said.toStdString();

    pasteboard.writeItems({ os::PasteboardItem { { { QStringLiteral("text/plain"), QByteArrayLiteral("ours") } } } });
    EXPECT_EQ(runTool(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", "UTF8_STRING" }),
        QByteArrayLiteral("ours"));
    EXPECT_EQ(pasteboard.plainText(), QStringLiteral("ours"));
    holder.kill();
    holder.waitForFinished(5000);
}

// The other client of the test above: it holds the clipboard, serving it,
// until the test ends it.
TEST(X11ClipboardHolder, DISABLED_HoldsTheClipboard)
{
    if (qEnvironmentVariableIsEmpty("QELT_CLIPBOARD_HOLDER")) {
        GTEST_SKIP() << "runs as a child of X11Desktop.AWriteRightAfterAnotherClientTookTheClipboardTakesIt";
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* data = new QMimeData;
    data->setText(QStringLiteral("theirs"));
    clipboard->setMimeData(data, QClipboard::Clipboard);
    // Qt hands out its own data only while the server names it the owner.
    ASSERT_EQ(clipboard->mimeData(QClipboard::Clipboard), data);
    std::fprintf(stderr, "holding the clipboard\n");
    std::fflush(stderr);
    test::serveEventsFor(30000);
}

// What a watch for keys an application takes late waits on is told as it
// happens, and nothing has to look for it: another client's copy, a change of
// the selection in the application (announced once the application has
// learnt that someone listens), and the end of a process, also of one that
// has ended already.
TEST_F(X11Desktop, TellsOfACopyASelectionAndTheEndOfAProcessAsTheyHappen)
{
    auto& platform = os::current();
    auto mousepad = startMousepad(QStringLiteral("some text to select"));
    int copies = 0;
    int selections = 0;
    const quint64 copyKey = platform.generalPasteboard().addChangeObserver([&] { ++copies; });
    const quint64 selectionKey
        = platform.accessibility().addSelectionObserver(qint32(mousepad->pid()), [&] { ++selections; });
    runTool(QStringLiteral("sh"), { "-c", "printf copied | xclip -selection clipboard -i" });
    EXPECT_TRUE(waitUntil([&] { return copies > 0; }));
    EXPECT_TRUE(waitUntil([&] {
        keys({ "ctrl+a" });
        keys({ "ctrl+End" });
        return selections > 0;
    }));
    platform.accessibility().removeSelectionObserver(selectionKey);
    platform.generalPasteboard().removeChangeObserver(copyKey);

    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), { QStringLiteral("600") });
    ASSERT_TRUE(sleeper.waitForStarted());
    const auto pid = qint32(sleeper.processId());
    int ends = 0;
    const quint64 endKey = platform.workspace().addProcessEndObserver(pid, [&] { ++ends; });
    test::serveEventsFor(300);
    EXPECT_EQ(ends, 0);
    sleeper.kill();
    sleeper.waitForFinished();
    EXPECT_TRUE(waitUntil([&] { return ends == 1; }));
    int endedBefore = 0;
    const quint64 laterKey = platform.workspace().addProcessEndObserver(pid, [&] { ++endedBefore; });
    EXPECT_TRUE(waitUntil([&] { return endedBefore == 1; }));
    test::serveEventsFor(100);
    EXPECT_EQ(ends, 1);
    platform.workspace().removeProcessEndObserver(endKey);
    platform.workspace().removeProcessEndObserver(laterKey);
}

TEST_F(X11Desktop, HeldModifiersDoNotSpoilTheChords)
{
    auto mousepad = startMousepad(QStringLiteral("text under an Alt key"));
    // The user still holds Alt from the Alt-R hotkey.
    runTool(QStringLiteral("xdotool"), { "keydown", "alt" });
    auto task = TextCapture().captureAll();
    const auto outcome = QCoro::waitFor(task);
    runTool(QStringLiteral("xdotool"), { "keyup", "alt" });
    ASSERT_TRUE(outcome.has_value()) << outcome.error().description().toStdString();
    EXPECT_EQ(outcome->text, QStringLiteral("text under an Alt key"));
}

TEST_F(X11Desktop, TerminalIsNeverTypedInto)
{
    auto mousepad = startMousepad(QStringLiteral("source text"));
    const qint32 mousepadPid = qint32(mousepad->pid());
    RealApp xterm(QStringLiteral("xterm"), {});
    ASSERT_TRUE(xterm.waitUntilActive());
    os::current().generalPasteboard().writeItems(
        { os::PasteboardItem { { { QStringLiteral("text/plain"), QByteArrayLiteral("kept") } } } });
    const auto countBefore = os::current().generalPasteboard().changeCount();

    auto capture = TextCapture().captureAll();
    const auto captured = QCoro::waitFor(capture);
    ASSERT_FALSE(captured.has_value());
    EXPECT_EQ(captured.error().kind, TextCapture::CaptureError::Kind::readOnlyFocus);
    EXPECT_EQ(os::current().generalPasteboard().changeCount(), countBefore);
    EXPECT_TRUE(xterm.isRunning());

    // Written back to the terminal itself, or to mousepad while the terminal
    // has the focus: the result stays on the clipboard.
    for (qint32 pid : { qint32(xterm.pid()), mousepadPid }) {
        auto task = Replacer().replace(QStringLiteral("source text"), QStringLiteral("rewritten"),
            AppProfile::defaultProfile(QStringLiteral("x")), pid);
        const auto outcome = QCoro::waitFor(task);
        EXPECT_EQ(outcome.path, Replacer::Path::copyOnly);
        EXPECT_EQ(outcome.message, Replacer::copyMessage());
        EXPECT_EQ(runTool(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", "UTF8_STRING" }),
            QByteArrayLiteral("rewritten"));
        EXPECT_EQ(
            runTool(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", "x-kde-passwordManagerHint" }),
            QByteArrayLiteral("secret"));
    }
    EXPECT_TRUE(xterm.isRunning());
}

// A VTE terminal shows its screen as text: it is read (role, text, the
// selection made with the mouse) but nothing is typed or written into it.
TEST_F(X11Desktop, ReadsAVteTerminalButNeverTypesIntoIt)
{
    // The shell prints the text itself: typing Chinese through xdotool drops characters.
    RealApp terminal(QStringLiteral("lxterminal"), { "-e", "sh -c 'echo qeltmarker 你好; exec sh'" });
    ASSERT_TRUE(terminal.waitUntilActive());
    ASSERT_TRUE(waitUntil([] { return AX::role(AX::focusedElement()) == AXRole::terminal; }))
        << AX::role(AX::focusedElement()).value_or("(none)").toStdString();
    const auto focused = AX::focusedElement();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(os::current().accessibility().processId(focused), terminal.pid());
    EXPECT_TRUE(AX::focusIsTerminal());
    QString screen;
    ASSERT_TRUE(waitUntil([&] {
        screen = AX::string(focused, AXAttribute::value).value_or(QString());
        return screen.contains(QStringLiteral("qeltmarker 你好"));
    })) << screen.toStdString();

    // The echoed word, double-clicked where its box says it is.
    const qint64 word = screen.lastIndexOf(QStringLiteral("qeltmarker"));
    const auto bounds = os::current().accessibility().copyParameterized(
        focused, AXParameterizedAttribute::boundsForRange, os::AXValue(os::TextRange { word, 10 }));
    ASSERT_TRUE(bounds && std::holds_alternative<QRectF>(*bounds));
    const QPointF middle = std::get<QRectF>(*bounds).center();
    runTool(QStringLiteral("xdotool"),
        { "mousemove", QString::number(int(middle.x())), QString::number(int(middle.y())), "click", "--repeat", "2",
            "1" });
    EXPECT_TRUE(waitUntil([&] { return AX::string(focused, AXAttribute::selectedText) == "qeltmarker"; }))
        << AX::string(focused, AXAttribute::selectedText).value_or("(none)").toStdString();

    auto capture = TextCapture().captureAll();
    const auto captured = QCoro::waitFor(capture);
    ASSERT_FALSE(captured.has_value());
    EXPECT_EQ(captured.error().kind, TextCapture::CaptureError::Kind::readOnlyFocus);
    auto task = Replacer().replace(QStringLiteral("qeltmarker"), QStringLiteral("rewritten"),
        AppProfile::defaultProfile(QStringLiteral("lxterminal")), qint32(terminal.pid()));
    EXPECT_EQ(QCoro::waitFor(task).path, Replacer::Path::copyOnly);
    EXPECT_EQ(AX::string(focused, AXAttribute::value).value_or(QString()).count(QStringLiteral("rewritten")), 0);
    EXPECT_TRUE(terminal.isRunning());
}

} // namespace
