// The selection's context read from real applications under X: the selected
// text, its bounds, the front application and its window title, a terminal's
// selection through PRIMARY, a browser's address and a password field.

#include "X11DesktopTest.h"

#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/desktop/AppMonitor.h"
#include "QeltPlatform/desktop/BrowserURLProvider.h"
#include "QeltPlatform/desktop/FocusAnchor.h"
#include "QeltPlatform/desktop/SelectionBounds.h"
#include "QeltPlatform/desktop/SelectionReader.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/x11/X11Accessibility.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <csignal>

using namespace qelt;
using namespace std::chrono_literals;
using test::runTool;
using test::x11::RealApp;
using test::x11::waitUntil;

namespace
{

class X11DesktopContext : public test::x11::DesktopFixture
{
protected:
    QString writeFile(const QString& name, const QString& text)
    {
        m_files.emplace_back(std::make_unique<QTemporaryDir>());
        const QString path = m_files.back()->filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return path;
    }

    std::unique_ptr<RealApp> startFeatherpad(const QString& text)
    {
        return startFocused(
            "featherpad",
            [&] {
                return std::make_unique<RealApp>(QStringLiteral("featherpad"),
                    QStringList { "--standalone", writeFile(QStringLiteral("note.txt"), text) });
            },
            [] { return AX::role(AX::focusedElement()) == QLatin1String("AXTextArea"); });
    }

    static SelectionReader::Outcome read(
        const QString& bundleId, qint64 pid, std::optional<TimePoint> gestureBegan = std::nullopt)
    {
        auto task = SelectionReader().read(
            AppProfile::defaultProfile(bundleId), qint32(pid), std::nullopt, CancelToken(), gestureBegan);
        return QCoro::waitFor(task);
    }
};

TEST_F(X11DesktopContext, TextBoundsFrontApplicationAndTitleOfGtkAndQtEditors)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<RealApp>(const QString&)> start;
        QString bundleId;
    };
    const Case cases[] = {
        { "mousepad (GTK 3)", [this](const QString& text) { return startMousepad(text); },
            QStringLiteral("org.xfce.mousepad") },
        { "featherpad (Qt)", [this](const QString& text) { return startFeatherpad(text); },
            QStringLiteral("featherpad") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = c.start(QStringLiteral("The quick brown fox jumps over the lazy dog"));
        keys({ "ctrl+Home", "Right", "Right", "Right", "Right", "shift+Right", "shift+Right", "shift+Right",
            "shift+Right", "shift+Right" });
        // The editor takes the keys a moment after they were typed.
        EXPECT_TRUE(waitUntil(
            [] { return AX::string(AX::focusedElement(), AXAttribute::selectedText) == QLatin1String("quick"); }));

        AppMonitor monitor;
        monitor.start();
        ASSERT_TRUE(monitor.current);
        EXPECT_EQ(monitor.current->bundleId, c.bundleId);
        EXPECT_EQ(monitor.currentPID, app->pid());
        EXPECT_EQ(monitor.recentApps.first(), c.bundleId);
        const auto title = monitor.focusedWindowTitle();
        ASSERT_TRUE(title);
        EXPECT_TRUE(title->contains(QStringLiteral("note.txt"))) << title->toStdString();

        // The read asks accessibility on its own thread only: the main thread
        // never waits for it.
        const quint64 waitedBefore = os::x11::X11Accessibility::waitedCalls();
        const auto outcome = read(c.bundleId, app->pid());
        EXPECT_EQ(os::x11::X11Accessibility::waitedCalls(), waitedBefore);
        ASSERT_TRUE(outcome.selection) << "path " << SelectionReader::rawValue(outcome.path).toStdString();
        EXPECT_EQ(outcome.path, SelectionReader::Path::ax);
        EXPECT_EQ(outcome.selection->text, QStringLiteral("quick"));
        EXPECT_EQ(outcome.selection->language, SelectionLanguage::en);
        EXPECT_TRUE(outcome.selection->isEditable);
        EXPECT_TRUE(outcome.selection->supportsFormatting);

        // The bounds come back in the y-up space, converted once from the
        // top-left extents accessibility reports.
        const auto bounds = SelectionBounds::axSelectionRect(true);
        ASSERT_TRUE(bounds);
        EXPECT_GT(bounds->width(), 10);
        EXPECT_GT(bounds->height(), 5);
        const auto raw = os::current().accessibility().copyParameterized(AX::focusedElement(),
            QStringLiteral("AXBoundsForRange"), os::AXValue(*AX::selectedRange(AX::focusedElement())));
        ASSERT_TRUE(raw && std::holds_alternative<QRectF>(*raw));
        const QRectF topLeft = std::get<QRectF>(*raw);
        const auto screens = os::current().screens().screens();
        ASSERT_FALSE(screens.isEmpty());
        EXPECT_EQ(*bounds,
            QRectF(topLeft.x(), os::maxY(screens.first().frame) - topLeft.y() - topLeft.height(), topLeft.width(),
                topLeft.height()));
        EXPECT_TRUE(screens.first().frame.contains(*bounds));
        // The read found the same place on its one visit to the focus.
        EXPECT_EQ(outcome.bounds, bounds);
        // The anchor of a panel for the focus is the selection itself.
        const auto anchor = FocusAnchor::locate(qint32(app->pid()));
        EXPECT_EQ(anchor.source, FocusAnchor::Source::caret);
        EXPECT_EQ(anchor.rect, *bounds);
    }
}

// An application that stops answering holds the accessibility thread, never
// the main one: a timer keeps its pace while a selection read waits on the
// stopped editor, the read gives up without a selection, and once the editor
// runs again it is read as before.
TEST_F(X11DesktopContext, AStoppedApplicationNeverHoldsTheMainThread)
{
    auto mousepad = startMousepad(QStringLiteral("The quick brown fox"));
    keys({ "ctrl+Home", "shift+Right", "shift+Right", "shift+Right" });
    ASSERT_TRUE(waitUntil(
        [] { return AX::string(AX::focusedElement(), AXAttribute::selectedText) == QLatin1String("The"); }, 5000));
    const auto pid = pid_t(mousepad->pid());
    struct Resume {
        pid_t pid;
        ~Resume()
        {
            ::kill(pid, SIGCONT);
        }
    } resume { pid };
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);

    QElapsedTimer sinceTick;
    qint64 longestWait = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestWait = std::max(longestWait, sinceTick.restart()); });
    QElapsedTimer took;
    took.start();
    sinceTick.start();
    ticker.start();
    const quint64 waitedBefore = os::x11::X11Accessibility::waitedCalls();
    const auto outcome = read(QStringLiteral("org.xfce.mousepad"), pid);
    ticker.stop();
    EXPECT_EQ(os::x11::X11Accessibility::waitedCalls(), waitedBefore);
    longestWait = std::max(longestWait, sinceTick.elapsed());
    const qint64 elapsed = took.elapsed();

    EXPECT_TRUE(outcome.isEmpty()) << "path " << SelectionReader::rawValue(outcome.path).toStdString();
    EXPECT_EQ(outcome.path, SelectionReader::Path::none);
    // Waiting on the editor would hold the main thread for a whole call's
    // time-out at least, every time it asked.
    EXPECT_LT(longestWait, 300) << "the read took " << elapsed << " ms";
    // Every unit of accessibility work gives up after its budget; the copy's
    // waits are bounded as well.
    EXPECT_LT(elapsed, 8000);

    ::kill(pid, SIGCONT);
    EXPECT_TRUE(waitUntil([&] {
        const auto again = read(QStringLiteral("org.xfce.mousepad"), pid);
        return again.selection && again.selection->text == QLatin1String("The");
    }));
}

TEST_F(X11DesktopContext, TerminalSelectionIsReadThroughPrimaryWithoutAnyKey)
{
    // The terminal runs cat: a Control-C reaching it would end cat and the window with it.
    RealApp xterm(QStringLiteral("xterm"),
        { "-geometry", "80x10+40+40", "-e", "sh", "-c", "printf 'alpha bravo charlie\\n'; exec cat" });
    ASSERT_TRUE(xterm.waitUntilActive());
    QThread::msleep(300);
    auto& pasteboard = os::current().generalPasteboard();
    pasteboard.writeItems({ os::PasteboardItem { { { QStringLiteral("text/plain"), QByteArrayLiteral("kept") } } } });
    const auto countBefore = pasteboard.changeCount();
    const QString window = QString::fromUtf8(runTool(QStringLiteral("xdotool"), { "getactivewindow" })).trimmed();
    ASSERT_FALSE(window.isEmpty());

    struct Case {
        const char* name;
        int column; // of the double-clicked character, in the first line
        QString word;
    };
    const Case cases[] = {
        { "bravo", 8, QStringLiteral("bravo") },
        { "charlie", 14, QStringLiteral("charlie") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clicks closer together than xterm's multi-click time would extend
        // the previous selection instead of starting a new one.
        QThread::msleep(500);
        const TimePoint began = os::current().clock().now();
        // xterm's default font is 6 pixels wide, 13 high, inside a 2-pixel border.
        runTool(QStringLiteral("xdotool"),
            { "mousemove", "--window", window, QString::number(2 + 6 * c.column + 3), "8", "click", "--repeat", "2",
                "--delay", "60", "1" });
        QThread::msleep(100);
        const auto outcome = read(QStringLiteral("debian-xterm"), xterm.pid(), began);
        ASSERT_TRUE(outcome.selection) << "path " << SelectionReader::rawValue(outcome.path).toStdString();
        EXPECT_EQ(outcome.path, SelectionReader::Path::clipboard);
        EXPECT_EQ(outcome.selection->text, c.word);
        EXPECT_FALSE(outcome.selection->isEditable);
    }

    // A selection older than the gesture is not this gesture's.
    const auto stale = read(QStringLiteral("debian-xterm"), xterm.pid(), os::current().clock().now());
    EXPECT_EQ(stale.path, SelectionReader::Path::none);

    QThread::msleep(300);
    EXPECT_TRUE(xterm.isRunning()) << "a synthetic Control-C reached the terminal";
    EXPECT_EQ(pasteboard.changeCount(), countBefore);
    EXPECT_EQ(runTool(QStringLiteral("xclip"), { "-o", "-selection", "clipboard" }), QByteArrayLiteral("kept"));
}

// A selection read by a copy is editable where the text that holds it takes
// typing, whichever element accessibility names as the focus: in KDE's
// editor (its frame and its list of documents claim the focus; its text takes
// typing only by keys) and in a word processor's document (its frame
// announces the focus; each paragraph is an element of its own). The same
// editor as a read-only view and a web page's text stay display-only.
TEST_F(X11DesktopContext, ASelectionReadByACopyIsEditableWhereItsTextTakesTyping)
{
    const QString line = QStringLiteral("Please send the report by Friday.");
    const QString text = line + QStringLiteral("\nThe second line stays.\n");
    const auto editor = [&](QStringList arguments) {
        arguments.insert(1, writeFile(QStringLiteral("note.txt"), text));
        auto app = std::make_unique<RealApp>(QStringLiteral(QELT_TEST_EDITORS), arguments);
        EXPECT_TRUE(app->waitUntilActive()) << "the editor never became the active window";
        keys({ "ctrl+Home", "shift+End" });
        return app;
    };
    QTemporaryDir pages;
    const auto page = [&] {
        QFile file(pages.filePath(QStringLiteral("page.html")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><head><title>Probe page</title></head><body><p>Please send the report by Friday.</p>"
                   "<p>The second line stays.</p></body></html>");
        file.close();
        auto app = std::make_unique<RealApp>(QStringLiteral("chromium"),
            QStringList { QStringLiteral("--no-sandbox"), QStringLiteral("--force-renderer-accessibility"),
                QStringLiteral("--no-first-run"), QStringLiteral("--disable-gpu"),
                QStringLiteral("--user-data-dir=") + pages.filePath(QStringLiteral("profile")),
                QUrl::fromLocalFile(file.fileName()).toString() });
        EXPECT_TRUE(app->waitUntilActive(90000)) << "chromium did not show a window within 90 s";
        // The page's text is there once accessibility shows it. A click into
        // the page gives it the keys, wherever the browser put them at its
        // start (on a loaded machine, now and then its address bar).
        EXPECT_TRUE(waitUntil(
            [] {
                runTool(QStringLiteral("xdotool"),
                    { "getactivewindow", "mousemove", "--window", "%1", "200", "300", "click", "1", "key", "ctrl+a" });
                return runTool(QStringLiteral("xclip"), { "-o", "-selection", "primary" }).contains("Friday");
            },
            60000))
            << "the page's text was never selected";
        return app;
    };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<RealApp>()> start;
        bool editable;
        // Whether accessibility reads the selection where the focus is said
        // to be; the editors' it cannot.
        bool readByACopy;
    };
    const Case cases[] = {
        { "KDE's editor", [&] { return editor({ QStringLiteral("--like-kde") }); }, true, true },
        { "a word processor's document", [&] { return editor({ QStringLiteral("--like-office") }); }, true, true },
        { "KDE's editor as a read-only view",
            [&] {
                return editor({ QStringLiteral("--like-kde"), QStringLiteral("--read-only") });
            },
            false, true },
        { "a web page's text", page, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TimePoint began = os::current().clock().now();
        auto app = c.start();
        std::optional<SelectionReader::Outcome> outcome;
        EXPECT_TRUE(waitUntil(
            [&] {
                outcome = read(QStringLiteral("stand-in"), app->pid(), began);
                return outcome->selection && outcome->selection->text.contains(line);
            },
            10000))
            << "path " << SelectionReader::rawValue(outcome->path).toStdString();
        ASSERT_TRUE(outcome->selection);
        if (c.readByACopy) {
            EXPECT_EQ(outcome->path, SelectionReader::Path::clipboard);
        }
        EXPECT_EQ(outcome->selection->isEditable, c.editable);
    }
}

// The element a copied text came from is found among those that claim the
// focus, by its selection: the whole copied text or a part of it (one
// paragraph of a selection over several). GTK answers in one collection
// question, as LibreOffice does.
TEST_F(X11DesktopContext, TheTextACopyCameFromIsFoundByItsSelection)
{
    auto mousepad = startMousepad(QStringLiteral("The quick brown fox\njumps over the lazy dog"));
    keys({ "ctrl+Home", "Right", "Right", "Right", "Right", "shift+Right", "shift+Right", "shift+Right", "shift+Right",
        "shift+Right" });
    ASSERT_TRUE(waitUntil(
        [] { return AX::string(AX::focusedElement(), AXAttribute::selectedText) == QLatin1String("quick"); }, 5000));
    struct Case {
        const char* name;
        QString copied;
        bool found;
    };
    const Case cases[] = {
        { "the selection itself", QStringLiteral("quick"), true },
        { "with white space around it", QStringLiteral("  quick\n"), true },
        { "a text the selection is a part of", QStringLiteral("The quick brown fox\r\njumps"), true },
        { "another text", QStringLiteral("lazy"), false },
        { "only white space", QStringLiteral(" \n"), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ask = [pid = qint32(mousepad->pid()), copied = c.copied] {
            const auto holder = AX::focusedElementHolding(pid, copied);
            return std::pair { AX::role(holder), AX::takesTyping(holder) };
        };
        const auto [role, typing] = QCoro::waitFor(os::current().accessibility().run(ask));
        EXPECT_EQ(role, c.found ? std::optional(AXRole::textArea) : std::nullopt);
        // Where no element holds it, whether text there takes typing is not known.
        EXPECT_EQ(typing, c.found ? std::optional(true) : std::nullopt);
    }
}

TEST_F(X11DesktopContext, ActivationsAreReportedAsTheyHappen)
{
    auto mousepad = startMousepad(QStringLiteral("first"));
    AppMonitor monitor;
    QStringList reported;
    monitor.onActivate = [&](const AppInfo& info, qint32) { reported.append(info.bundleId); };
    monitor.start();
    EXPECT_EQ(reported, QStringList { QStringLiteral("org.xfce.mousepad") });

    RealApp xterm(QStringLiteral("xterm"), {});
    ASSERT_TRUE(xterm.waitUntilActive());
    EXPECT_TRUE(waitUntil([&] { return reported.size() >= 2; }));
    EXPECT_EQ(reported, (QStringList { QStringLiteral("org.xfce.mousepad"), QStringLiteral("debian-xterm") }));
    EXPECT_EQ(monitor.currentPID, xterm.pid());
    EXPECT_EQ(
        monitor.recentApps, (QStringList { QStringLiteral("debian-xterm"), QStringLiteral("org.xfce.mousepad") }));

    // Back to mousepad by the window manager's own hand.
    const auto windows = QString::fromUtf8(
        runTool(QStringLiteral("xdotool"), { "search", "--onlyvisible", "--pid", QString::number(mousepad->pid()) }))
                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(windows.isEmpty());
    runTool(QStringLiteral("xdotool"), { "windowactivate", windows.last() });
    EXPECT_TRUE(waitUntil([&] { return reported.size() >= 3; }));
    EXPECT_EQ(
        monitor.recentApps, (QStringList { QStringLiteral("org.xfce.mousepad"), QStringLiteral("debian-xterm") }));
    monitor.stop();
}

// A client may map its window, and the window manager make it active, before
// the client has named it: the activation is reported once the window can be
// told, with its process, and not lost or reported without it.
TEST_F(X11DesktopContext, AWindowNamedAfterItCameToTheFrontIsStillReported)
{
    struct Case {
        const char* name;
        QByteArray windowClass;
        bool classBeforeActivation;
    };
    const Case cases[] = {
        { "class and process set late", "QeltProbeBare", false },
        { "only the process set late", "QeltProbeClassed", true },
    };
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto activeWindow = [display]() -> Window {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window active = 0;
        if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False),
                0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data)
                == Success
            && data) {
            if (count == 1) {
                active = *reinterpret_cast<Window*>(data);
            }
            XFree(data);
        }
        return active;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bundleId = QString::fromLatin1(c.windowClass);
        QList<os::RunningApp> reports;
        auto& workspace = os::current().workspace();
        const quint64 key = workspace.addActivationObserver([&](const os::RunningApp& app) {
            if (app.bundleId == bundleId) {
                reports.append(app);
            }
        });
        const Window window = XCreateSimpleWindow(
            display, DefaultRootWindow(display), 80, 80, 320, 200, 0, BlackPixel(display, 0), WhitePixel(display, 0));
        const auto setClass = [&] {
            QByteArray instance = c.windowClass.toLower();
            QByteArray className = c.windowClass;
            XClassHint hint { instance.data(), className.data() };
            XSetClassHint(display, window, &hint);
            XSync(display, False);
        };
        if (c.classBeforeActivation) {
            setClass();
        }
        XMapRaised(display, window);
        XSync(display, False);
        runTool(QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QString::number(window) });
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == window; }));
        // Well past the moment the change settled, the client names its window.
        test::serveEventsFor(300);
        if (!c.classBeforeActivation) {
            setClass();
        }
        const long pid = QCoreApplication::applicationPid();
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&pid), 1);
        XSync(display, False);

        EXPECT_TRUE(waitUntil([&] { return !reports.isEmpty(); }));
        test::serveEventsFor(200);
        EXPECT_EQ(reports.size(), 1);
        for (const auto& report : reports) {
            EXPECT_EQ(report.pid, pid);
        }
        workspace.removeActivationObserver(key);
        XDestroyWindow(display, window);
        XSync(display, False);
    }
    XCloseDisplay(display);
}

TEST_F(X11DesktopContext, BrowserAddressTitleAndPasswordFieldInFirefox)
{
    const QString page = writeFile(QStringLiteral("page.html"),
        QStringLiteral("<html><head><title>Probe page</title></head><body><p>Hello from the page</p>"
                       "<input type=\"password\" autofocus></body></html>"));
    QTemporaryDir profile;
    {
        // No first-run pages: they would open tabs that need the network.
        QFile prefs(profile.filePath(QStringLiteral("user.js")));
        ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
        prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                    "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                    "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                    "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                    "user_pref(\"browser.aboutwelcome.enabled\", false);\n");
    }
    const QString url = QUrl::fromLocalFile(page).toString();
    RealApp firefox(QStringLiteral("firefox-esr"), { "--no-remote", "--profile", profile.path(), url });
    ASSERT_TRUE(firefox.waitUntilActive(90000)) << "firefox-esr did not show a window within 90 s";

    BrowserURLProvider provider;
    EXPECT_TRUE(waitUntil([&] { return provider.url(QStringLiteral("firefox-esr")) == url; }, 30000))
        << provider.url(QStringLiteral("firefox-esr")).value_or(QStringLiteral("(none)")).toStdString();
    EXPECT_EQ(provider.cachedURL(QStringLiteral("firefox-esr")), url);
    // Another browser's identifier is not the front application's: nothing is asked.
    EXPECT_FALSE(provider.url(QStringLiteral("chromium")));

    AppMonitor monitor;
    monitor.start();
    EXPECT_EQ(monitor.current->bundleId, QStringLiteral("firefox-esr"));
    // The window takes the page's title a moment after the page is there.
    EXPECT_TRUE(waitUntil(
        [&] { return monitor.focusedWindowTitle().value_or(QString()).contains(QStringLiteral("Probe page")); }, 10000))
        << monitor.focusedWindowTitle().value_or(QStringLiteral("(none)")).toStdString();

    // The page's password field has the focus: that is secure input.
    EXPECT_TRUE(waitUntil([] { return SecureInputWatcher::isSecureInputEnabled(); }))
        << "focused role: " << AX::role(AX::focusedElement()).value_or(QStringLiteral("(none)")).toStdString();
    SecureInputWatcher watcher(1500ms);
    QList<bool> changes;
    watcher.onChange = [&](bool on) { changes.append(on); };
    watcher.start();
    // It asks accessibility on its own thread: the answer comes a moment later.
    EXPECT_TRUE(waitUntil([&] { return changes == QList<bool> { true }; }));
    watcher.stop();
}

TEST_F(X11DesktopContext, ALockedScreenCountsAsSecureInput)
{
    auto mousepad = startMousepad(QStringLiteral("nothing secret"));
    EXPECT_FALSE(SecureInputWatcher::isSecureInputEnabled());

    // A screen locker on the session bus that says the screen is locked.
    QProcess locker;
    locker.setProcessChannelMode(QProcess::ForwardedChannels);
    locker.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(QELT_TEST_DATA_DIR "/fake-screensaver.py"), QStringLiteral("locked") });
    ASSERT_TRUE(locker.waitForStarted(5000));
    EXPECT_TRUE(waitUntil([] { return SecureInputWatcher::isSecureInputEnabled(); }));

    // The locker's word reaches a watcher at once, long before its safety net
    // would look: it goes, then comes back.
    SecureInputWatcher watcher(1h);
    QList<bool> changes;
    watcher.onChange = [&](bool on) { changes.append(on); };
    watcher.start();
    // It asks accessibility on its own thread: the answer comes a moment later.
    EXPECT_TRUE(waitUntil([&] { return changes == QList<bool> { true }; }));
    ::kill(pid_t(locker.processId()), SIGUSR1);
    EXPECT_TRUE(waitUntil([&] { return changes == QList<bool> { true, false }; }));
    ::kill(pid_t(locker.processId()), SIGUSR1);
    EXPECT_TRUE(waitUntil([&] { return changes == (QList<bool> { true, false, true }); }));

    // A locker that leaves the bus leaves the screen unlocked.
    locker.terminate();
    locker.waitForFinished(5000);
    EXPECT_TRUE(waitUntil([] { return !SecureInputWatcher::isSecureInputEnabled(); }));
    EXPECT_TRUE(waitUntil([&] { return changes == (QList<bool> { true, false, true, false }); }));
    watcher.stop();
}

} // namespace
