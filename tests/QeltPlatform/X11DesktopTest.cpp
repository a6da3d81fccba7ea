#include "X11DesktopTest.h"

#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/desktop/PasteboardGuard.h"
#include "QeltPlatform/desktop/Replacer.h"
#include "QeltPlatform/desktop/TextCapture.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/x11/X11Platform.h"
#include "QeltPlatform/os/x11/X11Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qelt;
using namespace std::chrono_literals;

namespace qelt::test::x11
{

bool onXcb()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QByteArray runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning) {
        loop.exec();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
    return process.readAllStandardOutput();
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

RealApp::RealApp(const QString& program, const QStringList& arguments)
{
    auto env = QProcessEnvironment::systemEnvironment();
    const QString home = m_home.path();
    for (const char* dir : { "config", "data", "cache", "state" }) {
        QDir(home).mkpath(QString::fromLatin1(dir));
    }
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, arguments);
    m_process.waitForStarted(5000);
}

RealApp::~RealApp()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool RealApp::waitUntilActive(int timeoutMs)
{
    return waitUntil(
        [this] {
            const auto front = os::current().workspace().frontmostApplication();
            return front && front->pid == pid();
        },
        timeoutMs);
}

QList<std::pair<QString, QByteArray>> clipboardAsSeenByOthers()
{
    QList<std::pair<QString, QByteArray>> result;
    const auto targets
        = QString::fromUtf8(runTool(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", "TARGETS" }))
              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& target : targets) {
        if (target == QLatin1String("TARGETS") || target == QLatin1String("MULTIPLE")
            || target == QLatin1String("TIMESTAMP") || target == QLatin1String("SAVE_TARGETS")) {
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

std::unique_ptr<RealApp> DesktopFixture::startMousepad(const QString& text)
{
    m_files.emplace_back(std::make_unique<QTemporaryDir>());
    const QString path = m_files.back()->filePath(QStringLiteral("note.txt"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    auto app = std::make_unique<RealApp>(QStringLiteral("mousepad"), QStringList { "--disable-server", path });
    EXPECT_TRUE(app->waitUntilActive()) << "mousepad never became the active window";
    // Its text view takes the focus a moment after the window appears.
    EXPECT_TRUE(waitUntil([] { return AX::role(AX::focusedElement()) == AXRole::textArea; }))
        << "mousepad's text view never got the focus";
    return app;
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

using test::x11::RealApp;
using test::x11::runTool;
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
    const bool finished = child.waitForFinished(300000);
    const QByteArray output = child.readAll();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
}

class X11Desktop : public test::x11::DesktopFixture
{
};

TEST_F(X11Desktop, FrontApplicationIsDescribedByItsDesktopEntry)
{
    auto mousepad = startMousepad(QStringLiteral("hello"));
    auto front = os::current().workspace().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, mousepad->pid());
    EXPECT_EQ(front->bundleId, QStringLiteral("org.xfce.mousepad"));
    EXPECT_FALSE(front->isTerminal);

    RealApp xterm(QStringLiteral("xterm"), {});
    ASSERT_TRUE(xterm.waitUntilActive());
    front = os::current().workspace().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleId, QStringLiteral("debian-xterm"));
    EXPECT_TRUE(front->isTerminal);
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
    auto task = Replacer().replace(QStringLiteral("I can't make it tomorrow, thanks"),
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

        const auto after = test::x11::clipboardAsSeenByOthers();
        QStringList beforeTargets, afterTargets;
        for (const auto& [target, bytes] : before) {
            beforeTargets << target;
        }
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
}

TEST_F(X11Desktop, PastesAResultAndPutsTheUsersClipboardBack)
{
    auto mousepad = startMousepad(QStringLiteral("draft text"));
    runTool(QStringLiteral("xclip"), { "-selection", "clipboard", "-t", "text/html", "-i", "/dev/null" });
    QThread::msleep(50);
    os::current().generalPasteboard().writeItems(
        { os::PasteboardItem { { { QStringLiteral("text/plain"), QByteArrayLiteral("the user's own text") },
            { QStringLiteral("text/html"), QByteArrayLiteral("<b>the user's own text</b>") } } } });
    const auto before = test::x11::clipboardAsSeenByOthers();
    keys({ "ctrl+a" });

    auto profile = AppProfile::defaultProfile(QStringLiteral("org.xfce.mousepad"));
    profile.writeStrategy = WriteStrategy::pasteOnly;
    auto task = Replacer().replace(QStringLiteral("Hello from the rewrite"), profile, qint32(mousepad->pid()));
    const auto outcome = QCoro::waitFor(task);
    EXPECT_EQ(outcome.path, Replacer::Path::paste);
    EXPECT_TRUE(waitUntil([] {
        return AX::string(AX::focusedElement(), AXAttribute::value) == QStringLiteral("Hello from the rewrite");
    })) << AX::string(AX::focusedElement(), AXAttribute::value).value_or(QString()).toStdString();
    EXPECT_EQ(test::x11::clipboardAsSeenByOthers(), before);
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
        auto task
            = Replacer().replace(QStringLiteral("rewritten"), AppProfile::defaultProfile(QStringLiteral("x")), pid);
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

} // namespace
