// The real qelt program on an X11 desktop translating what it reads from the
// screen and from the clipboard: an xterm shows English text, the screenshot
// hotkey is pressed and a rectangle dragged over the text through xdotool; a
// picture is put on the clipboard and translated from the tray menu; two
// screens of a terminal are gathered by the panel's capture-session tools and
// translated as one, and Escape typed in the terminal ends a session. The
// model service is the tests' loopback server in this process. Runs under
// scripts/with-desktop.

#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/ProgramFixture.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/support/ChatEvents.h"
#include "common/RunTool.h"
#include "common/WaitUntil.h"
#include "common/ChildProcesses.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

QString run(const QString& program, const QStringList& arguments)
{
    return QString::fromUtf8(test::runTool(program, arguments, 10000));
}

QImage renderedText(const QString& text)
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(22);
    QImage image(520, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(20, 50), text);
    return image;
}

// The main overlay's window: the visible qelt window that is neither a
// screen-sized one nor the tray icon.
std::optional<test::DesktopWindow> overlayWindow()
{
    for (const test::DesktopWindow& window : test::visibleWindows({ "--class", "qelt" })) {
        if (window.viewable && window.title == QStringLiteral("Qelt") && window.area.width() >= 100
            && window.area.width() < 1000) {
            return window;
        }
    }
    return std::nullopt;
}

// Whether the panel's body has reached its place in the window: without a
// compositor the window is cut to the body's outline, and while the body
// changes shape the tool row is not yet where it ends up (and a click beside
// the outline goes to the window below).
bool bodyInPlace(const test::DesktopWindow& window)
{
    const QString info
        = QString::fromUtf8(test::runTool(QStringLiteral("xwininfo"), { "-id", window.id, "-shape" }, 10000));
    static const QRegularExpression extents(QStringLiteral(R"(Window shape extents:\s+(\d+)x(\d+)([+-]\d+)([+-]\d+))"));
    const auto match = extents.match(info);
    if (!match.hasMatch()) {
        return info.contains(QStringLiteral("No window shape defined"));
    }
    const QRect body(
        match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(), match.captured(2).toInt());
    const QRect expected(28, 28, window.area.width() - 56, window.area.height() - 56);
    return std::abs(body.left() - expected.left()) <= 1 && std::abs(body.top() - expected.top()) <= 1
        && std::abs(body.width() - expected.width()) <= 2 && std::abs(body.height() - expected.height()) <= 2;
}

// The overlay once its body is in place, when `wanted` holds for it.
std::optional<test::DesktopWindow> panelAtRest(const std::function<bool(const QRect&)>& wanted)
{
    std::optional<test::DesktopWindow> panel;
    test::waitUntil(
        [&] {
            panel = overlayWindow();
            return panel && wanted(panel->area) && bodyInPlace(*panel);
        },
        30000, 20);
    return panel && wanted(panel->area) && bodyInPlace(*panel) ? panel : std::nullopt;
}

// Clicks a tool button of the panel's tool row (paper surface: the row along
// the top, 30-point buttons 4 apart from 10 in, inside the window's 28-point
// margin). The point is taken in the window as it stands at the click: the
// panel glides to its place on a spring and may still be moving.
void clickTool(const test::DesktopWindow& window, int index)
{
    test::xdotool({ "mousemove", "--window", window.id, QString::number(28 + 10 + 34 * index + 15),
        QString::number(28 + 19), "click", "1" });
}

// Whether the terminal of that class has finished printing the screen the
// shell named it after (the title is set once the text is out).
bool terminalShows(const QString& windowClass, const QString& screen)
{
    return test::xdotool({ "search", "--onlyvisible", "--class", windowClass, "getwindowname" }).trimmed() == screen;
}

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the region selector covers the screen.
bool selectorOpen()
{
    const QList<test::DesktopWindow> windows = test::visibleWindows({ "--class", "qelt" });
    return std::any_of(windows.begin(), windows.end(),
        [](const test::DesktopWindow& window) { return window.viewable && window.area.width() >= 1000; });
}

class ScreenshotProgram : public test::ProgramFixture
{
protected:
    ScreenshotProgram()
        : ProgramFixture({ QStringLiteral("xterm"), QStringLiteral("xdotool"), QStringLiteral("xclip"),
            QStringLiteral("xwininfo"), QStringLiteral("trayer") })
    {
    }

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // One service for every channel, its key in the session keyring.
        server.route(
            "POST", "/v1/chat/completions", test::chatStream({ QStringLiteral("你好，"), QStringLiteral("世界") }));
        UserDefaults(defaultsPath()).setBool(QStringLiteral("qelt.diagnostics.dumpText"), true);
        useService(loopbackService());
    }

    // An xterm of that class showing what the shell command prints, and its
    // text area once it shows.
    std::optional<QRect> startTerminal(const QString& windowClass, const QString& geometry, const QString& command)
    {
        launch(QStringLiteral("xterm"),
            { "-class", windowClass, "-geometry", geometry, "-fa", "DejaVu Sans Mono", "-fs", "20", "-bg", "white",
                "-fg", "black", "+cm", "-e", "sh", "-c", command });
        std::optional<QRect> text;
        EXPECT_TRUE(waitFor([&] { return (text = test::windowArea(windowClass)).has_value(); }));
        return text;
    }

    // A tap of the screenshot hotkey and a drag from one screen point to
    // another.
    void dragScreenshot(QPoint from, QPoint to)
    {
        test::xdotool({ "key", "alt+t" });
        ASSERT_TRUE(waitFor(selectorOpen)) << log().toStdString();
        test::xdotool({ "mousemove", QString::number(from.x()), QString::number(from.y()) });
        test::xdotool({ "mousedown", "1" });
        test::xdotool(
            { "mousemove", QString::number((from.x() + to.x()) / 2), QString::number((from.y() + to.y()) / 2) });
        test::xdotool({ "mousemove", QString::number(to.x()), QString::number(to.y()) });
        test::xdotool({ "mouseup", "1" });
    }

    // A picture of English text put on the clipboard and translated from
    // the tray menu, done when the log says so.
    void translateClipboardPicture()
    {
        const QString picture = home.filePath(QStringLiteral("copied.png"));
        ASSERT_TRUE(renderedText(QStringLiteral("Meeting moved to Thursday")).save(picture));
        launch(QStringLiteral("xclip"), { "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", picture });
        ASSERT_TRUE(waitFor([&] {
            return run(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", "TARGETS" })
                .contains("image/png");
        }));

        // The first entry that can be chosen is "翻译剪贴板图片".
        ASSERT_TRUE(test::openTrayMenu().has_value()) << test::windowTree().toStdString();
        test::xdotool({ "key", "Down" });
        test::xdotool({ "key", "Return" });

        ASSERT_TRUE(waitFor([&] {
            return log().contains(QStringLiteral("[qelt] 剪贴板图片翻译 ✅ Loopback · m1 / OCR "));
        })) << log().toStdString();
    }

    QString clipboardText() const
    {
        return run(QStringLiteral("xclip"), { "-o", "-selection", "clipboard" });
    }
};

} // namespace

TEST_F(ScreenshotProgram, TheHotkeyAndADragTranslateTheTextUnderTheRectangle)
{
    const std::optional<QRect> text = startTerminal(QStringLiteral("QeltShotText"), QStringLiteral("36x5+120+140"),
        QStringLiteral("printf '\\n Please review the report\\n 请在周五之前回复\\n'; exec sleep 600"));
    ASSERT_TRUE(text.has_value());
    startQelt();
    test::xdotool({ "search", "--onlyvisible", "--class", "QeltShotText", "windowfocus", "--sync" });
    const QString terminal = test::xdotool({ "getwindowfocus" }).trimmed();
    // Nothing starts the recognition helper before it is needed.
    EXPECT_TRUE(test::childrenNamed(qelt.processId(), "qelt-recognizer").isEmpty());

    // Each line on its own: a quick tap of Alt+T leaves the selector open for
    // the drag, and the drag covers one text row of the terminal.
    const double row = (text->height() - 4) / 5.0;
    struct Line {
        int row;
        QString shown;
    };
    const Line lines[]
        = { { 1, QStringLiteral("Please review the report") }, { 2, QStringLiteral("请在周五之前回复") } };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.shown.toStdString());
        const qsizetype before = server.requests().size();
        const qsizetype done = log().count(QStringLiteral("[qelt] 截图翻译 ✅"));
        dragScreenshot(QPoint(text->x() + 2, text->y() + 2 + int(row * line.row) - 4),
            QPoint(text->right() - 1, text->y() + 2 + int(row * (line.row + 1)) + 4));

        ASSERT_TRUE(waitFor([&] {
            return log().count(QStringLiteral("[qelt] 截图翻译 ✅ Loopback · m1 / OCR ")) > done;
        })) << log().toStdString();
        // The selector gave the keyboard back to the terminal.
        EXPECT_EQ(test::xdotool({ "getwindowfocus" }).trimmed(), terminal);
        const QList<test::RecordedRequest> requests = server.requests();
        ASSERT_GT(requests.size(), before);
        const QString asked = QString::fromUtf8(requests.last().body);
        EXPECT_TRUE(asked.contains(line.shown)) << asked.toStdString();
    }
    EXPECT_EQ(clipboardText(), QStringLiteral("你好，世界"));
    // The record is written by the records' writer, after the answer is in.
    EXPECT_TRUE(waitFor([&] {
        return supportFile(QStringLiteral("last-action.txt")).contains(QStringLiteral("通道   : 截图翻译\nOCR "));
    })) << supportFile(QStringLiteral("last-action.txt")).toStdString();

    // Both lines were read by one helper process, kept for the next capture,
    // which runs with OpenMP held to one thread; qelt itself neither loads
    // Tesseract nor set a limit in its environment.
    const QList<qint64> helpers = test::childrenNamed(qelt.processId(), "qelt-recognizer");
    ASSERT_EQ(helpers.size(), 1);
    EXPECT_TRUE(
        fileText(QStringLiteral("/proc/%1/environ").arg(helpers.first())).split('\0').contains("OMP_THREAD_LIMIT=1"));
    EXPECT_FALSE(fileText(QStringLiteral("/proc/%1/maps").arg(qelt.processId())).contains("libtesseract"));
    EXPECT_FALSE(fileText(QStringLiteral("/proc/%1/environ").arg(qelt.processId())).contains("OMP_THREAD_LIMIT"));
}

TEST_F(ScreenshotProgram, APictureOnTheClipboardIsTranslatedFromTheTrayMenu)
{
    startTray();
    startQelt();
    ASSERT_TRUE(waitFor([] { return test::trayIcon().has_value(); })) << log().toStdString();

    ASSERT_NO_FATAL_FAILURE(translateClipboardPicture());
    EXPECT_TRUE(log().contains(QStringLiteral("[qelt] 剪贴板 OCR ")));
    const QList<test::RecordedRequest> requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    const QString asked = QString::fromUtf8(requests.last().body);
    EXPECT_TRUE(asked.contains(QStringLiteral("Meeting moved to Thursday"))) << asked.toStdString();
    EXPECT_TRUE(waitFor([&] { return clipboardText() == QStringLiteral("你好，世界"); }));
    // The record is written by the records' writer, after the answer is in.
    EXPECT_TRUE(waitFor([&] {
        return supportFile(QStringLiteral("last-action.txt")).contains(QStringLiteral("通道   : 剪贴板图片翻译\nOCR "));
    })) << supportFile(QStringLiteral("last-action.txt")).toStdString();
}

TEST_F(ScreenshotProgram, TwoScreensOfATerminalAreTranslatedAsOneAndEscapeEndsASession)
{
    const QString flag = home.filePath(QStringLiteral("scrolled"));
    const QString terminal = QStringLiteral("QeltShotPages");
    const std::optional<QRect> text = startTerminal(terminal, QStringLiteral("30x6+120+300"),
        QStringLiteral(
            "printf '\\033[?25l Alpha one\\n Bravo two\\n Charlie three\\n Delta four\\033]2;first\\007'; "
            "while [ ! -e '%1' ]; do sleep 0.1; done; clear; "
            "printf '\\033[?25l Charlie three\\n Delta four\\n Echo five\\n Foxtrot six\\033]2;second\\007'; "
            "exec sleep 600")
            .arg(flag));
    ASSERT_TRUE(text.has_value());
    ASSERT_TRUE(waitFor([&] { return terminalShows(terminal, QStringLiteral("first")); }));
    startQelt();

    const QPoint from(text->x() + 2, text->y() + 2);
    const QPoint to(text->right() - 1, text->y() + text->height() * 4 / 6 + 4);
    dragScreenshot(from, to);
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("[qelt] 截图翻译 ✅")); })) << log().toStdString();
    const auto large = [](const QRect& area) { return area.height() >= 200; };
    const auto oneLine = [](const QRect& area) { return area.height() < 200; };
    std::optional<test::DesktopWindow> panel = panelAtRest(large);
    ASSERT_TRUE(panel.has_value()) << test::windowTree().toStdString();

    // "追加截取", the fifth tool; the page scrolls; "截下一段", then "完成翻译".
    clickTool(*panel, 4);
    panel = panelAtRest(oneLine);
    ASSERT_TRUE(panel.has_value()) << "the session panel, one line of text";
    QFile(flag).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitFor([&] { return terminalShows(terminal, QStringLiteral("second")); }));
    clickTool(*panel, 0);
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("[qelt] 追加截取第 2 段：OCR ")); }))
        << log().toStdString();
    panel = panelAtRest(oneLine);
    ASSERT_TRUE(panel.has_value());
    clickTool(*panel, 1);
    ASSERT_TRUE(waitFor([&] {
        return log().contains(QStringLiteral("[qelt] 截图翻译 ✅ Loopback · m1 / OCR 合并 2 段 / LLM "));
    })) << log().toStdString();
    const QString asked = QString::fromUtf8(server.requests().last().body);
    for (const char* line : { "Alpha one", "Bravo two", "Charlie three", "Delta four", "Echo five", "Foxtrot six" }) {
        EXPECT_EQ(asked.count(QString::fromLatin1(line)), 1) << line << " in " << asked.toStdString();
    }

    // A session keeps its panel through a click elsewhere; Escape typed in
    // the terminal ends it, and the next click elsewhere closes the panel.
    panel = panelAtRest(large);
    ASSERT_TRUE(panel.has_value());
    clickTool(*panel, 4);
    ASSERT_TRUE(panelAtRest(oneLine).has_value());
    const QPoint elsewhere(text->x() + text->width() / 2, text->y() + text->height() - 10);
    test::clickAt(elsewhere);
    EXPECT_FALSE(test::waitUntil([] { return !overlayWindow().has_value(); }, 800, 50)) << "the session panel stays";
    test::xdotool({ "key", "Escape" });
    EXPECT_TRUE(panelAtRest(large).has_value()) << "the panel of before is back";
    test::clickAt(elsewhere);
    EXPECT_TRUE(waitFor([] { return !overlayWindow().has_value(); }, 5000))
        << "no session: a click elsewhere closes it";
}

// The session ends qelt (SIGTERM, as at logout) while another program (the
// sqlite3 shell in an exclusive transaction) holds its database: the history
// row of the last translation is kept in a small file of the data folder
// instead of being dropped, and the next start writes it.
TEST_F(ScreenshotProgram, ARowHeldUpUntilTheSessionEndsIsWrittenByTheNextStart)
{
    startTray();
    startQelt();
    ASSERT_TRUE(waitFor([] { return test::trayIcon().has_value(); })) << log().toStdString();
    const QString database = home.filePath(QStringLiteral(".local/share/Qelt/qelt.db"));
    const QString kept = home.filePath(QStringLiteral(".local/share/Qelt/history-pending.json"));
    const auto rows = [&] {
        return run(QStringLiteral("sqlite3"), { database, "SELECT channel || '|' || output FROM history" }).trimmed();
    };

    QProcess& holder = launch(QStringLiteral("sqlite3"), { database });
    holder.write("BEGIN EXCLUSIVE;\n.print held\n");
    QByteArray said;
    ASSERT_TRUE(waitFor([&] { return (said += holder.readAllStandardOutput()).contains("held"); }));
    ASSERT_NO_FATAL_FAILURE(translateClipboardPicture());
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("历史记录暂时无法写入")); })) << log().toStdString();

    qelt.terminate();
    ASSERT_TRUE(qelt.waitForFinished(60000));
    EXPECT_EQ(qelt.exitCode(), 0) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("已丢弃"))) << log().toStdString();
    EXPECT_TRUE(supportFile(QStringLiteral("history-pending.json")).contains(QStringLiteral("你好，世界")))
        << log().toStdString();

    // The other program lets go (its transaction rolled back); qelt starts again.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    startProgram(qelt);
    ASSERT_TRUE(waitFor([&] { return rows() == QStringLiteral("剪贴板图片翻译|你好，世界"); })) << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(kept); })) << log().toStdString();
}
