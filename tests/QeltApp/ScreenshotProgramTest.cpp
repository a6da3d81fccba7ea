// The real qelt program on an X11 desktop translating what it reads from the
// screen and from the clipboard: an xterm shows English text, the screenshot
// hotkey is pressed and a rectangle dragged over the text through xdotool; a
// picture is put on the clipboard and translated from the tray menu; two
// screens of a terminal are gathered by the panel's capture-session tools and
// translated as one, and Escape typed in the terminal ends a session. The
// model service is the tests' loopback server in this process. Runs under
// scripts/with-desktop.

#include "QeltCore/UserDefaults.h"
#include "QeltLLM/KeychainStore.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "common/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace qelt;

namespace
{

const QString applicationIdentifier = QStringLiteral("org.qelt.Qelt");

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Serves this process's events (the loopback server lives here) until the
// condition holds; each look may ask the X server, so not too often.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000)
{
    return test::waitUntil(condition, timeoutMs, 20);
}

QByteArray chatEvent(const QString& content)
{
    const QJsonObject delta { { QStringLiteral("content"), content } };
    const QJsonObject choice { { QStringLiteral("delta"), delta } };
    const QJsonObject event { { QStringLiteral("choices"), QJsonArray { choice } } };
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
}

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The client area of the first visible window of the class.
std::optional<Geometry> windowGeometry(const QString& windowClass)
{
    const QString ids = run(QStringLiteral("xdotool"), { "search", "--onlyvisible", "--class", windowClass });
    const QString id = ids.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (id.isEmpty()) {
        return std::nullopt;
    }
    // xwininfo's absolute corner is the client area's, whatever the window
    // manager's frame adds.
    const QString info = run(QStringLiteral("xwininfo"), { "-id", id });
    auto field = [&info](const QString& name) {
        const QRegularExpression pattern(name + QStringLiteral(":\\s+(-?\\d+)"));
        return pattern.match(info).captured(1).toInt();
    };
    Geometry geometry;
    geometry.x = field(QStringLiteral("Absolute upper-left X"));
    geometry.y = field(QStringLiteral("Absolute upper-left Y"));
    geometry.width = field(QStringLiteral("Width"));
    geometry.height = field(QStringLiteral("Height"));
    return geometry.width > 0 ? std::optional(geometry) : std::nullopt;
}

// The position of qelt's icon in the tray host's panel.
std::optional<QPoint> trayIcon()
{
    const QString tree = run(QStringLiteral("xwininfo"), { "-root", "-tree" });
    static const QRegularExpression windowLine(
        QStringLiteral(R"(^\s*0x[0-9a-f]+ .*\("qelt" "Qelt"\)\s+\d+x\d+\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))"));
    bool inPanel = false;
    for (const QString& line : tree.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("(\"panel\" \"trayer\")"))) {
            inPanel = true;
            continue;
        }
        const auto match = windowLine.match(line);
        if (inPanel && match.hasMatch()) {
            return QPoint(match.captured(1).toInt(), match.captured(2).toInt());
        }
    }
    return std::nullopt;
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
std::optional<Geometry> overlayWindow()
{
    const QString ids = run(QStringLiteral("xdotool"), { "search", "--onlyvisible", "--class", "qelt" });
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString info = run(QStringLiteral("xwininfo"), { "-id", id.trimmed() });
        auto field = [&info](const QString& name) {
            return QRegularExpression(name + QStringLiteral(":\\s+(-?\\d+)")).match(info).captured(1).toInt();
        };
        Geometry geometry { field(QStringLiteral("Absolute upper-left X")),
            field(QStringLiteral("Absolute upper-left Y")), field(QStringLiteral("Width")),
            field(QStringLiteral("Height")) };
        if (info.contains(QStringLiteral("IsViewable")) && info.contains(QStringLiteral("\"Qelt\""))
            && geometry.width >= 100 && geometry.width < 1000) {
            return geometry;
        }
    }
    return std::nullopt;
}

// The overlay's window once it has stopped moving and resizing: the same
// frame in two looks longer apart than its delayed shrink.
std::optional<Geometry> settledOverlay()
{
    std::optional<Geometry> last;
    std::optional<Geometry> settled;
    test::waitUntil(
        [&] {
            const std::optional<Geometry> now = overlayWindow();
            if (now && last && now->x == last->x && now->y == last->y && now->width == last->width
                && now->height == last->height) {
                settled = now;
                return true;
            }
            last = now;
            return false;
        },
        10000, 300);
    return settled;
}

// The centre of a tool button of the panel's tool row (paper surface: the
// row along the top, 30-point buttons 4 apart from 10 in, inside the
// window's 28-point margin).
QPoint toolButton(const Geometry& window, int index)
{
    return QPoint(window.x + 28 + 10 + 34 * index + 15, window.y + 28 + 19);
}

// Whether the region selector covers the screen.
bool selectorOpen()
{
    const QString ids = run(QStringLiteral("xdotool"), { "search", "--onlyvisible", "--class", "qelt" });
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString info = run(QStringLiteral("xwininfo"), { "-id", id.trimmed() });
        const int width = QRegularExpression(QStringLiteral("Width:\\s+(\\d+)")).match(info).captured(1).toInt();
        if (info.contains(QStringLiteral("IsViewable")) && width >= 1000) {
            return true;
        }
    }
    return false;
}

void clickAt(QPoint point)
{
    run(QStringLiteral("xdotool"),
        { "mousemove", QString::number(point.x()), QString::number(point.y()), "sleep", "0.1", "click", "1" });
}

class ScreenshotProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "no X display: run the suite under scripts/with-desktop";
        }
        for (const char* tool : { "xterm", "xdotool", "xclip", "trayer" }) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                GTEST_SKIP() << tool << " is missing: run scripts/bootstrap";
            }
        }
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(runtime.isValid());
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("LANG", "zh_CN.UTF-8");
        environment.insert("OMP_THREAD_LIMIT", "1");

        // One service for every channel, its key in the session keyring.
        server.route("POST", "/v1/chat/completions",
            test::ScriptedReply::events(
                chatEvent(QStringLiteral("你好，")) + chatEvent(QStringLiteral("世界")) + "data: [DONE]\n\n"));
        ServiceSettings settings;
        settings.instances
            = { ServiceInstance(QUuid::createUuid(), QStringLiteral("Loopback"), QStringLiteral("custom"), true,
                ProviderKind::openAICompatible, server.url(QStringLiteral("/v1")), QStringLiteral("m1")) };
        settings.routing.defaultID = settings.instances[0].id;
        account = settings.instances[0].secretAccount();
        UserDefaults defaults(home.filePath(QStringLiteral(".config/Qelt/defaults.json")));
        defaults.setBool(QStringLiteral("qelt.diagnostics.dumpText"), true);
        KeychainStore keychain(applicationIdentifier);
        ASSERT_TRUE(ServiceStore(defaults, keychain).save(settings).has_value());
        ASSERT_TRUE(keychain.set(QStringLiteral("sk-e2e"), account).has_value());
    }

    void TearDown() override
    {
        for (QProcess* process : { &qelt, &xterm, &clipboardOwner, &tray }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        if (!account.isEmpty()) {
            (void)KeychainStore(applicationIdentifier).remove(account);
        }
    }

    void startQelt()
    {
        qelt.setProcessEnvironment(environment);
        qelt.start(QStringLiteral(QELT_BINARY_DIR "/src/QeltApp/qelt"));
        ASSERT_TRUE(qelt.waitForStarted());
        ASSERT_TRUE(waitFor([&] {
            return log().contains(QStringLiteral("热键注册")) && log().contains(QStringLiteral("辅助功能授权"));
        })) << log().toStdString();
    }

    // A tap of the screenshot hotkey and a drag from one screen point to
    // another.
    void dragScreenshot(QPoint from, QPoint to)
    {
        run(QStringLiteral("xdotool"), { "key", "alt+t" });
        ASSERT_TRUE(waitFor(selectorOpen, 10000)) << log().toStdString();
        run(QStringLiteral("xdotool"), { "mousemove", QString::number(from.x()), QString::number(from.y()) });
        run(QStringLiteral("xdotool"), { "mousedown", "1" });
        run(QStringLiteral("xdotool"),
            { "mousemove", QString::number((from.x() + to.x()) / 2), QString::number((from.y() + to.y()) / 2) });
        run(QStringLiteral("xdotool"), { "mousemove", QString::number(to.x()), QString::number(to.y()) });
        run(QStringLiteral("xdotool"), { "mouseup", "1" });
    }

    QString log()
    {
        output += QString::fromUtf8(qelt.readAllStandardError());
        return output;
    }
    QString supportFile(const QString& name) const
    {
        QFile file(home.filePath(QStringLiteral(".local/share/Qelt/") + name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString clipboardText() const
    {
        return run(QStringLiteral("xclip"), { "-o", "-selection", "clipboard" });
    }

    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcessEnvironment environment;
    test::LoopbackServer server;
    QString account;
    QProcess qelt;
    QProcess xterm;
    QProcess clipboardOwner;
    QProcess tray;
    QString output;
};

} // namespace

TEST_F(ScreenshotProgram, TheHotkeyAndADragTranslateTheTextUnderTheRectangle)
{
    xterm.start(QStringLiteral("xterm"),
        { "-class", "QeltShotText", "-geometry", "36x5+120+140", "-fa", "DejaVu Sans Mono", "-fs", "20", "-bg", "white",
            "-fg", "black", "+cm", "-e", "sh", "-c",
            "printf '\\n Please review the report\\n 请在周五之前回复\\n'; exec sleep 600" });
    ASSERT_TRUE(xterm.waitForStarted());
    std::optional<Geometry> text;
    ASSERT_TRUE(waitFor([&] { return (text = windowGeometry(QStringLiteral("QeltShotText"))).has_value(); }));
    startQelt();
    run(QStringLiteral("xdotool"), { "search", "--onlyvisible", "--class", "QeltShotText", "windowfocus", "--sync" });
    const QString terminal = run(QStringLiteral("xdotool"), { "getwindowfocus" }).trimmed();

    // Each line on its own: a quick tap of Alt+T leaves the selector open for
    // the drag, and the drag covers one text row of the terminal.
    const double row = (text->height - 4) / 5.0;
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
        run(QStringLiteral("xdotool"), { "key", "alt+t" });
        ASSERT_TRUE(waitFor(selectorOpen, 10000)) << log().toStdString();
        const int left = text->x + 2;
        const int top = text->y + 2 + int(row * line.row) - 4;
        const int right = text->x + text->width - 2;
        const int bottom = text->y + 2 + int(row * (line.row + 1)) + 4;
        run(QStringLiteral("xdotool"), { "mousemove", QString::number(left), QString::number(top) });
        run(QStringLiteral("xdotool"), { "mousedown", "1" });
        run(QStringLiteral("xdotool"),
            { "mousemove", QString::number((left + right) / 2), QString::number(bottom - 5) });
        run(QStringLiteral("xdotool"), { "mousemove", QString::number(right), QString::number(bottom) });
        run(QStringLiteral("xdotool"), { "mouseup", "1" });

        ASSERT_TRUE(waitFor([&] {
            return log().count(QStringLiteral("[qelt] 截图翻译 ✅ Loopback · m1 / OCR ")) > done;
        })) << log().toStdString();
        // The selector gave the keyboard back to the terminal.
        EXPECT_EQ(run(QStringLiteral("xdotool"), { "getwindowfocus" }).trimmed(), terminal);
        const QList<test::RecordedRequest> requests = server.requests();
        ASSERT_GT(requests.size(), before);
        const QString asked = QString::fromUtf8(requests.last().body);
        EXPECT_TRUE(asked.contains(line.shown)) << asked.toStdString();
    }
    EXPECT_EQ(clipboardText(), QStringLiteral("你好，世界"));
    EXPECT_TRUE(supportFile(QStringLiteral("last-action.txt")).contains(QStringLiteral("通道   : 截图翻译\nOCR ")));
}

TEST_F(ScreenshotProgram, APictureOnTheClipboardIsTranslatedFromTheTrayMenu)
{
    tray.start(QStringLiteral("trayer"),
        { "--edge", "top", "--align", "right", "--widthtype", "request", "--expand", "false", "--transparent", "false",
            "--SetDockType", "true" });
    ASSERT_TRUE(tray.waitForStarted());
    startQelt();
    std::optional<QPoint> icon;
    ASSERT_TRUE(waitFor([&] { return (icon = trayIcon()).has_value(); })) << log().toStdString();

    const QString picture = home.filePath(QStringLiteral("copied.png"));
    ASSERT_TRUE(renderedText(QStringLiteral("Meeting moved to Thursday")).save(picture));
    clipboardOwner.start(
        QStringLiteral("xclip"), { "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", picture });
    ASSERT_TRUE(clipboardOwner.waitForStarted());
    ASSERT_TRUE(waitFor([&] {
        return run(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", "TARGETS" }).contains("image/png");
    }));

    // The first entry that can be chosen is "翻译剪贴板图片".
    run(QStringLiteral("xdotool"), { "mousemove", QString::number(icon->x() + 8), QString::number(icon->y() + 8) });
    run(QStringLiteral("xdotool"), { "click", "3" });
    // The menu shows no sign an outside look can wait for.
    QThread::msleep(500);
    run(QStringLiteral("xdotool"), { "key", "Down" });
    run(QStringLiteral("xdotool"), { "key", "Return" });

    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("[qelt] 剪贴板图片翻译 ✅ Loopback · m1 / OCR ")); }))
        << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("[qelt] 剪贴板 OCR ")));
    const QList<test::RecordedRequest> requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    const QString asked = QString::fromUtf8(requests.last().body);
    EXPECT_TRUE(asked.contains(QStringLiteral("Meeting moved to Thursday"))) << asked.toStdString();
    EXPECT_TRUE(waitFor([&] { return clipboardText() == QStringLiteral("你好，世界"); }));
    EXPECT_TRUE(
        supportFile(QStringLiteral("last-action.txt")).contains(QStringLiteral("通道   : 剪贴板图片翻译\nOCR ")));
}

TEST_F(ScreenshotProgram, TwoScreensOfATerminalAreTranslatedAsOneAndEscapeEndsASession)
{
    const QString flag = home.filePath(QStringLiteral("scrolled"));
    xterm.start(QStringLiteral("xterm"),
        { "-class", "QeltShotPages", "-geometry", "30x6+120+300", "-fa", "DejaVu Sans Mono", "-fs", "20", "-bg",
            "white", "-fg", "black", "+cm", "-e", "sh", "-c",
            QStringLiteral(
                "printf '\\033[?25l Alpha one\\n Bravo two\\n Charlie three\\n Delta four'; "
                "while [ ! -e '%1' ]; do sleep 0.1; done; clear; "
                "printf '\\033[?25l Charlie three\\n Delta four\\n Echo five\\n Foxtrot six'; exec sleep 600")
                .arg(flag) });
    ASSERT_TRUE(xterm.waitForStarted());
    std::optional<Geometry> text;
    ASSERT_TRUE(waitFor([&] { return (text = windowGeometry(QStringLiteral("QeltShotPages"))).has_value(); }));
    startQelt();

    const QPoint from(text->x + 2, text->y + 2);
    const QPoint to(text->x + text->width - 2, text->y + text->height * 4 / 6 + 4);
    dragScreenshot(from, to);
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("[qelt] 截图翻译 ✅")); })) << log().toStdString();
    std::optional<Geometry> panel = settledOverlay();
    ASSERT_TRUE(panel.has_value()) << run("xwininfo", { "-root", "-tree" }).toStdString();

    // "追加截取", the fifth tool; the page scrolls; "截下一段", then "完成翻译".
    clickAt(toolButton(*panel, 4));
    QFile(flag).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitFor([&] { return (panel = settledOverlay()) && panel->height < 200; }))
        << "the session panel, one line of text";
    clickAt(toolButton(*panel, 0));
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("[qelt] 追加截取第 2 段：OCR ")); }))
        << log().toStdString();
    panel = settledOverlay();
    ASSERT_TRUE(panel.has_value());
    clickAt(toolButton(*panel, 1));
    ASSERT_TRUE(waitFor([&] {
        return log().contains(QStringLiteral("[qelt] 截图翻译 ✅ Loopback · m1 / OCR 合并 2 段 / LLM "));
    })) << log().toStdString();
    const QString asked = QString::fromUtf8(server.requests().last().body);
    for (const char* line : { "Alpha one", "Bravo two", "Charlie three", "Delta four", "Echo five", "Foxtrot six" }) {
        EXPECT_EQ(asked.count(QString::fromLatin1(line)), 1) << line << " in " << asked.toStdString();
    }

    // A session keeps its panel through a click elsewhere; Escape typed in
    // the terminal ends it, and the next click elsewhere closes the panel.
    panel = settledOverlay();
    ASSERT_TRUE(panel.has_value());
    clickAt(toolButton(*panel, 4));
    ASSERT_TRUE(waitFor([&] { return (panel = settledOverlay()) && panel->height < 200; }));
    const QPoint elsewhere(text->x + text->width / 2, text->y + text->height - 10);
    clickAt(elsewhere);
    EXPECT_FALSE(test::waitUntil([] { return !overlayWindow().has_value(); }, 800, 50)) << "the session panel stays";
    run(QStringLiteral("xdotool"), { "key", "Escape" });
    EXPECT_TRUE(waitFor([&] { return (panel = settledOverlay()) && panel->height >= 200; }, 10000))
        << "the panel of before is back";
    clickAt(elsewhere);
    EXPECT_TRUE(waitFor([] { return !overlayWindow().has_value(); }, 5000))
        << "no session: a click elsewhere closes it";
}
