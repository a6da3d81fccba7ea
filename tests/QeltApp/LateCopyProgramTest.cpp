// A selection that qelt reads by a copy, in an application that answers the
// copy only after qelt has stopped waiting for it, with the real qelt program:
// Kate stopped (SIGSTOP) for 4 s right after a drag over a line and right
// after a triple-click on it, Firefox stopped for 4 s after the drag's last
// move, before the button's release, and the browsers with only their pages'
// processes stopped from just before the drag. The application stays stopped
// until qelt has said that its read failed, however long that takes, so its
// copy is certain to come after qelt gave up waiting for it. The user's
// clipboard (held by xsel) ends as the user left it or last copied: another
// program's copy while the application is stopped, the user's own Ctrl+C in
// the stopped application. The field-rewrite hotkey pressed while the
// application is stopped types nothing into it. Beside them, gestures that
// select nothing: no key is typed, no capsule shows, and the user's own
// copies afterwards stay. Runs under scripts/with-desktop.

#include "QeltApp/support/AtspiDriver.h"
#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/ProgramFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMultiHash>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

using namespace qelt;

namespace
{

const QString line = QStringLiteral("Please send the report by Friday.");
const QStringList lines = { QStringLiteral("The first line stays."), QStringLiteral("The second line stays."), line,
    QStringLiteral("The fourth line stays."), QStringLiteral("The fifth line stays.") };
const QByteArray users = QByteArrayLiteral("the user's own clipboard");
const QByteArray copiedMeanwhile = QByteArrayLiteral("what the user copied meanwhile");

// The processes of a browser that run its pages: Chromium's renderers,
// Firefox's content processes.
QList<pid_t> pagesOf(pid_t browser)
{
    QList<pid_t> pages;
    for (const pid_t pid : test::processTree(browser)) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray command = file.readAll();
        if (command.contains("--type=renderer") || command.contains("-contentproc")) {
            pages.append(pid);
        }
    }
    return pages;
}

void signalEach(const QList<pid_t>& pids, int signal)
{
    for (const pid_t pid : pids) {
        ::kill(pid, signal);
    }
}

// The keys pressed on the desktop from now on, as the server reports them to
// any client that asks (raw events, whoever has the keyboard).
class KeyPresses
{
public:
    KeyPresses()
        : m_display(XOpenDisplay(nullptr))
    {
        int event = 0;
        int error = 0;
        if (!m_display || !XQueryExtension(m_display, "XInputExtension", &m_opcode, &event, &error)) {
            return;
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XIEventMask mask { XIAllMasterDevices, int(sizeof(bits)), bits };
        XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
        XSync(m_display, False);
    }
    ~KeyPresses()
    {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    KeyPresses(const KeyPresses&) = delete;
    KeyPresses& operator=(const KeyPresses&) = delete;

    // Waits for a press of the key; false when none comes within the time.
    bool waitFor(KeySym key, int timeoutMs)
    {
        if (!m_display) {
            return false;
        }
        const KeyCode code = XKeysymToKeycode(m_display, key);
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                XGenericEventCookie* cookie = &event.xcookie;
                if (cookie->type != GenericEvent || cookie->extension != m_opcode
                    || !XGetEventData(m_display, cookie)) {
                    continue;
                }
                const bool pressed
                    = cookie->evtype == XI_RawKeyPress && static_cast<const XIRawEvent*>(cookie->data)->detail == code;
                XFreeEventData(m_display, cookie);
                if (pressed) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    Display* m_display = nullptr;
    int m_opcode = 0;
};

// What qelt says when a read of the selection ended with nothing, when it
// gave the clipboard back after a late copy, and when the field rewrite
// found nothing to rewrite.
const QString readFailed = QStringLiteral("划选取文失败：");
const QString givenBack = QStringLiteral("晚到的复制已落地，剪贴板已放回");
const QString rewriteRefused = QStringLiteral("上次打给这个 app 的复制键它还没收下，不再打键");
// What qelt says when the field shows its caret and nothing selected, and it
// types no copy.
const QString caretOnly = QStringLiteral("输入框只有光标、没有选区，不打复制键");

class LateCopyProgram : public test::ProgramFixture
{
protected:
    LateCopyProgram()
        : ProgramFixture({ QStringLiteral("xdotool"), QStringLiteral("xsel"), QStringLiteral("kate"),
            QStringLiteral("firefox-esr"), QStringLiteral("chromium"), QStringLiteral("featherpad") })
    {
    }

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        keepSelectionText();
        useService(loopbackService());
    }

    // What happens while the application is stopped, after qelt's read
    // failed.
    enum class Meanwhile {
        nothing,
        // Another program (xsel) copies.
        anotherProgramCopies,
        // Another program copies 50 ms after qelt's copy key, while qelt
        // still waits for the application's copy.
        anotherProgramCopiesRightAfterTheKey,
        // The user selects the next line by keys in the stopped application
        // and copies it with Ctrl+C there.
        userCopiesInTheApplication,
        // The user presses the field-rewrite hotkey.
        fieldRewrite,
    };
    // What is stopped: the whole program right after the gesture (or before
    // the drag's release), or only a browser's pages, from just before the
    // gesture.
    enum class Stopped {
        program,
        pages,
    };

    enum class Gesture {
        // A drag over the line; stopped right after its release.
        drag,
        // A triple-click on the line; stopped right after it.
        tripleClick,
        // A drag over the line, stopped after its last move, before the
        // button's release.
        dragStoppedBeforeRelease,
    };

    // Where the drag over the line starts and ends, a point inside its first
    // word, and a point on the first line. Its characters are told by their
    // line alone (Kate places them a few points off to the side).
    struct Place {
        QPoint from;
        QPoint to;
        QPoint word;
        QPoint away;
    };
    static std::optional<Place> placeOfTheLine(const test::atspi::Node& text)
    {
        const QString now = text.text().value_or(QString());
        const qsizetype found = now.indexOf(line);
        if (found < 0) {
            return std::nullopt;
        }
        const QRect first = test::atspi::characterBox(text, int(found));
        const QRect last = test::atspi::characterBox(text, int(found + line.size() - 1));
        const QRect next = test::atspi::characterBox(text, int(found + line.size() + 1));
        const QRect edge = text.extents();
        const int pitch = next.top() - first.top();
        if (last.width() <= 0 || pitch <= 0 || edge.isEmpty()) {
            return std::nullopt;
        }
        const int middle = first.height() > 0 ? first.center().y() : first.top() + pitch / 2;
        return Place { QPoint(edge.left() + 2, middle), QPoint(last.right() + 40, middle),
            QPoint(edge.left() + 25, middle), QPoint(last.right() + 40, middle - 2 * pitch) };
    }

    // What a round left on the screen (a capsule for a selection read late)
    // goes before the next one.
    void closeOverlay()
    {
        for (int escapes = 0; escapes < 3 && test::overlayWindow().has_value(); ++escapes) {
            test::xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
            waitFor([] { return !test::overlayWindow().has_value(); }, 10000);
        }
    }

    // One round: the gesture over the line of `application`'s `text`, the
    // application (or its pages) stopped as `stopped` and `gesture` say until
    // qelt's read has failed and for 4 s at least, `meanwhile` happening
    // then; then the application goes on and its copy comes. A round in
    // which qelt read the selection before the application stopped tells
    // nothing: it is played again, and so is one in which the application
    // never copied.
    void lateCopy(QProcess& application, const test::atspi::Node& text, Gesture gesture, Meanwhile meanwhile,
        Stopped stopped = Stopped::program)
    {
        using namespace std::chrono_literals;
        const auto pid = pid_t(application.processId());
        for (int attempt = 0; attempt < 4; ++attempt) {
            closeOverlay();
            std::optional<Place> place;
            ASSERT_TRUE(waitFor([&] { return (place = placeOfTheLine(text)).has_value(); }, 60000))
                << "the line's place was not told";
            // Nothing selected: a press away takes the selection away. The
            // gesture follows once a double-click's time has passed, so that
            // the press does not count as one of its clicks.
            test::clickAt(place->away);
            std::this_thread::sleep_for(600ms);
            closeOverlay();
            ASSERT_NO_FATAL_FAILURE(holdClipboard(home.path(), users));
            const QString wholeText = text.text().value_or(QString());
            const qsizetype logBefore = log().size();
            const auto said = [&] { return log().mid(logBefore); };
            forgetSelectionRecord();

            // The processes stopped, each let go however the round ends.
            QList<pid_t> held;
            auto stoppedAt = std::chrono::steady_clock::now();
            const auto stop = [&] {
                held = stopped == Stopped::pages ? pagesOf(pid) : test::processTree(pid);
                signalEach(held, SIGSTOP);
                stoppedAt = std::chrono::steady_clock::now();
            };
            auto goOn = qScopeGuard([&held] { signalEach(held, SIGCONT); });
            const QString x1 = QString::number(place->from.x());
            const QString x2 = QString::number((place->from.x() + place->to.x()) / 2);
            const QString x3 = QString::number(place->to.x());
            const QString y = QString::number(place->from.y());
            KeyPresses presses;
            if (stopped == Stopped::pages) {
                stop();
                ASSERT_FALSE(held.isEmpty()) << "the browser runs no page process";
            }
            const auto stopAfterTheGesture = [&] {
                if (stopped == Stopped::program) {
                    stop();
                }
            };
            switch (gesture) {
            case Gesture::drag:
                test::dragBetween(place->from, place->to);
                stopAfterTheGesture();
                break;
            case Gesture::tripleClick:
                test::clickAt(place->word, 3);
                stopAfterTheGesture();
                break;
            case Gesture::dragStoppedBeforeRelease:
                test::xdotool({ "mousemove", x1, y, "sleep", "0.15", "mousedown", "1", "sleep", "0.1", "mousemove", x2,
                    y, "sleep", "0.1", "mousemove", x3, y, "sleep", "0.1" });
                stopAfterTheGesture();
                test::xdotool({ "mouseup", "1" });
                break;
            }
            QByteArray expected = users;
            if (meanwhile == Meanwhile::anotherProgramCopiesRightAfterTheKey) {
                ASSERT_TRUE(presses.waitFor(XK_c, 60000)) << "qelt typed no copy key";
                std::this_thread::sleep_for(50ms);
                const QDir folder(home.filePath(QStringLiteral("meanwhile")));
                ASSERT_TRUE(QDir().mkpath(folder.path()));
                ASSERT_NO_FATAL_FAILURE(holdClipboard(folder.path(), copiedMeanwhile));
                expected = copiedMeanwhile;
            }
            // The late answer is made certain: stopped until qelt's read has
            // ended (failed, or read before the stop), and for 4 s at least.
            const bool ended
                = waitFor([&] { return said().contains(readFailed) || selectionRecord().contains(line); }, 60000);
            ASSERT_TRUE(ended) << "qelt's read never ended: " << said().toStdString();
            if (!said().contains(readFailed)) {
                std::this_thread::sleep_until(stoppedAt + 4s);
                std::printf("    the selection was read before the application stopped: once more\n");
                continue;
            }
            switch (meanwhile) {
            case Meanwhile::nothing:
            case Meanwhile::anotherProgramCopiesRightAfterTheKey:
                break;
            case Meanwhile::anotherProgramCopies: {
                const QDir folder(home.filePath(QStringLiteral("meanwhile")));
                ASSERT_TRUE(QDir().mkpath(folder.path()));
                ASSERT_NO_FATAL_FAILURE(holdClipboard(folder.path(), copiedMeanwhile));
                expected = copiedMeanwhile;
                break;
            }
            case Meanwhile::userCopiesInTheApplication:
                // Taken by the application after qelt's copy key, once it
                // goes on: the next line, selected by keys and copied.
                test::xdotool({ "key", "--clearmodifiers", "Down", "Home", "shift+End", "ctrl+c" });
                expected = lines.at(lines.indexOf(line) + 1).toUtf8();
                break;
            case Meanwhile::fieldRewrite:
                test::xdotool({ "key", "--clearmodifiers", "alt+r" });
                ASSERT_TRUE(waitFor([&] { return said().contains(rewriteRefused); }, 30000))
                    << "qelt did not refuse the field rewrite: " << said().toStdString();
                break;
            }
            std::this_thread::sleep_until(stoppedAt + 4s);
            if (meanwhile != Meanwhile::userCopiesInTheApplication) {
                ASSERT_EQ(clipboard().toStdString(), expected.toStdString());
            }

            // The application goes on: it takes the gesture and qelt's copy
            // key (and the user's keys after it), and its copy comes now,
            // long after qelt gave up on it.
            goOn.dismiss();
            signalEach(held, SIGCONT);
            if (said().contains(caretOnly)) {
                // A browser that shows its page's field from a copy of its own
                // shows the caret until the stopped page takes the drag: no
                // copy was typed, and the clipboard stays as the user left it
                // once the page has selected the line.
                EXPECT_TRUE(waitFor([&] { return primarySelection().contains(line); }, 30000));
                const QByteArray now = clipboard();
                std::printf("    no copy typed: the clipboard ends as \"%s\"\n", now.constData());
                EXPECT_EQ(now.toStdString(), expected.toStdString()) << said().toStdString();
                return;
            }
            const bool landed = waitFor(
                [&] {
                    const QByteArray now = clipboard();
                    return said().contains(givenBack) || (now != users && now != copiedMeanwhile);
                },
                30000);
            // An application that took qelt's key without copying (a busy
            // browser now and then) made no late copy: that round tells
            // nothing.
            if (!landed && meanwhile == Meanwhile::anotherProgramCopiesRightAfterTheKey) {
                // A copy dated by qelt's key, before the other program's,
                // is refused by the server: nothing to give back.
                const QByteArray now = clipboard();
                std::printf("    never landed: the clipboard ends as \"%s\"\n", now.constData());
                EXPECT_EQ(now.toStdString(), expected.toStdString()) << said().toStdString();
                return;
            }
            if (!landed) {
                std::printf("    the application never copied: once more\n%s\n", qPrintable(said()));
                continue;
            }
            // qelt gives the clipboard back the moment its copy lands, and
            // leaves a copy of the user's that follows it: what the clipboard
            // then holds is held for as long as the application takes to
            // hand over a copy (a second), never the selected line.
            waitFor([&] { return clipboard() == expected; }, 5000);
            QByteArray now = clipboard();
            for (int look = 0; look < 50 && now == expected; ++look) {
                std::this_thread::sleep_for(20ms);
                now = clipboard();
            }
            std::printf("    %s: the clipboard ends as \"%s\"\n", now == expected ? "kept" : "lost", now.constData());
            EXPECT_EQ(now.toStdString(), expected.toStdString()) << said().toStdString();
            if (meanwhile == Meanwhile::fieldRewrite) {
                // The document is not left selected: the rewrite typed no
                // select-all.
                EXPECT_NE(test::atspi::selectedText(text).trimmed(), wholeText.trimmed());
                EXPECT_EQ(text.text().value_or(QString()), wholeText);
            }
            return;
        }
        FAIL() << "no round had the application copy late: qelt read the selection before it stopped, or it "
                  "never copied";
    }
};

} // namespace

// Kate announces its focus beside its text, so its selection is read by a
// copy: stopped right after a drag and right after a triple-click, its copy
// lands after qelt gave up, and qelt gives the user's clipboard back; a copy
// the user made while Kate was stopped is kept.
TEST_F(LateCopyProgram, KateAnsweringTheCopyLateLeavesTheUsersClipboard)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    QProcess* kate = startKate(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    ASSERT_TRUE(kate);
    const test::atspi::Node text = frontTextHolding(*kate, line);
    ASSERT_TRUE(text);
    const struct {
        const char* name;
        Gesture gesture;
        Meanwhile meanwhile;
    } cases[] = {
        { "stopped right after a drag", Gesture::drag, Meanwhile::nothing },
        { "stopped right after a triple-click", Gesture::tripleClick, Meanwhile::nothing },
        { "stopped right after a drag, another program copying meanwhile", Gesture::drag,
            Meanwhile::anotherProgramCopies },
        { "stopped right after a triple-click, another program copying meanwhile", Gesture::tripleClick,
            Meanwhile::anotherProgramCopies },
        { "stopped right after a drag, another program copying 50 ms after qelt's key", Gesture::drag,
            Meanwhile::anotherProgramCopiesRightAfterTheKey },
        { "stopped right after a drag, the user copying in Kate meanwhile", Gesture::drag,
            Meanwhile::userCopiesInTheApplication },
        { "stopped right after a drag, the field rewrite pressed meanwhile", Gesture::drag, Meanwhile::fieldRewrite },
    };
    for (const auto& c : cases) {
        if (!QString::fromUtf8(c.name).contains(qEnvironmentVariable("DEBUG_ONLY")))
            continue;
        SCOPED_TRACE(c.name);
        std::printf("  %s\n", c.name);
        lateCopy(*kate, text, c.gesture, c.meanwhile);
    }
}

// Firefox stopped after the drag's last move, before the button's release:
// it selects the line and copies it once it goes on, long after qelt gave up
// on its copy, and qelt gives the user's clipboard back; a copy the user made
// while Firefox was stopped is kept.
TEST_F(LateCopyProgram, FirefoxAnsweringTheCopyLateLeavesTheUsersClipboard)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    QProcess* firefox = startFirefox(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    ASSERT_TRUE(firefox);
    const test::atspi::Node text = frontTextHolding(*firefox, line);
    ASSERT_TRUE(text);
    const struct {
        const char* name;
        Meanwhile meanwhile;
    } cases[] = {
        { "stopped before the release", Meanwhile::nothing },
        { "stopped before the release, another program copying meanwhile", Meanwhile::anotherProgramCopies },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::printf("  %s\n", c.name);
        lateCopy(*firefox, text, Gesture::dragStoppedBeforeRelease, c.meanwhile);
    }
}

// A fresh browser whose pages alone are stopped from just before a drag: the
// browser's own process answers at once, and the page takes the drag and
// qelt's copy key only when it goes on; its copy, dated when the page makes
// it, goes back however late it lands.
TEST_F(LateCopyProgram, ABrowsersBusyPageAnsweringTheCopyLateLeavesTheUsersClipboard)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const QString content = lines.join(QLatin1Char('\n'));
    for (const bool chromium : { false, true }) {
        SCOPED_TRACE(chromium ? "Chromium" : "Firefox");
        std::printf("  %s, its pages stopped from before the drag\n", chromium ? "Chromium" : "Firefox");
        QProcess* browser
            = chromium ? startChromium(content, WebField::textArea) : startFirefox(content, WebField::textArea);
        ASSERT_TRUE(browser);
        const test::atspi::Node text = frontTextHolding(*browser, line);
        ASSERT_TRUE(text);
        lateCopy(*browser, text, Gesture::drag, Meanwhile::nothing, Stopped::pages);
        browser->kill();
        browser->waitForFinished(10000);
    }
}

// Gestures that select nothing: a drag over the empty space below a note's
// text (FeatherPad) and one in the blank right of a line's end (Kate, which
// copies the caret's whole line when nothing is selected). No copy key is
// typed, no capsule offers anything, the clipboard and the text stay as they
// were, and the copies the user makes afterwards, seconds or a minute later,
// stay on the clipboard.
TEST_F(LateCopyProgram, AGestureThatSelectsNothingTypesNoCopyAndLeavesTheUsersCopies)
{
    using namespace std::chrono_literals;
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const QString content = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const auto gestureSelectingNothing
        = [&](const QPoint& from, const QPoint& to, const QString& application, const std::function<QString()>& textNow,
              std::chrono::milliseconds userCopiesAfter) {
              SCOPED_TRACE(application.toStdString());
              closeOverlay();
              ASSERT_NO_FATAL_FAILURE(holdClipboard(home.path(), users));
              const QString before = textNow();
              const qsizetype logBefore = log().size();
              const auto said = [&] { return log().mid(logBefore); };
              test::dragBetween(from, to);
              ASSERT_TRUE(waitFor([&] { return said().contains(readFailed); }, 60000))
                  << "qelt's read never ended: " << said().toStdString();
              EXPECT_FALSE(said().contains(QStringLiteral("它晚到的复制会被收回"))) << said().toStdString();
              EXPECT_FALSE(test::overlayWindow().has_value());
              EXPECT_EQ(clipboard().toStdString(), users.toStdString());
              EXPECT_EQ(textNow(), before);
              // The user copies the first line by keys, a while later.
              std::this_thread::sleep_for(userCopiesAfter);
              test::xdotool({ "key", "--clearmodifiers", "ctrl+Home", "shift+End", "ctrl+c" });
              const QByteArray copied = lines.first().toUtf8();
              ASSERT_TRUE(waitFor([&] { return clipboard() == copied; }, 10000)) << clipboard().constData();
              // A copy undone is undone within a few milliseconds of landing.
              QByteArray now = clipboard();
              for (int look = 0; look < 50 && now == copied; ++look) {
                  std::this_thread::sleep_for(20ms);
                  now = clipboard();
              }
              std::printf("  %s, the user's copy %lld s later: %s\n", qPrintable(application),
                  qlonglong(std::chrono::duration_cast<std::chrono::seconds>(userCopiesAfter).count()),
                  now == copied ? "kept" : "undone");
              EXPECT_EQ(now.toStdString(), copied.toStdString()) << said().toStdString();
              test::xdotool({ "key", "--clearmodifiers", "ctrl+End" });
          };

    ASSERT_NO_FATAL_FAILURE(openNote(QStringLiteral("nothing.txt"), content, QStringLiteral("featherpad")));
    const auto noteText = [&] {
        QFile file(notePath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    for (const std::chrono::milliseconds after : { std::chrono::milliseconds(3s), std::chrono::milliseconds(60s) }) {
        const QPoint from = onLine(int(lines.size()) + 3, 10);
        gestureSelectingNothing(from, from + QPoint(220, 0), QStringLiteral("FeatherPad"), noteText, after);
    }

    QProcess* kate = startKate(content);
    ASSERT_TRUE(kate);
    const test::atspi::Node text = frontTextHolding(*kate, line);
    ASSERT_TRUE(text);
    for (int round = 0; round < 3; ++round) {
        std::optional<Place> place;
        ASSERT_TRUE(waitFor([&] { return (place = placeOfTheLine(text)).has_value(); }, 60000));
        // From beyond the line's end to further right: nothing selected.
        gestureSelectingNothing(
            place->to, place->to + QPoint(120, 0), QStringLiteral("Kate"),
            [&] { return text.text().value_or(QString()); }, 3s);
    }
}
