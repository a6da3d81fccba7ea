// A selection that qelt reads by a copy, in an application that answers the
// copy only after qelt has stopped waiting for it, with the real qelt program:
// Kate stopped (SIGSTOP) for 4 s right after a drag over a line and right
// after a triple-click on it, and Firefox stopped for 4 s after the drag's
// last move, before the button's release. The application stays stopped until
// qelt has said that its read failed, however long that takes, so its copy is
// certain to come after qelt gave up waiting for it. The user's clipboard
// (held by xsel) ends as the user left it; where the user copies something
// while the application is stopped (xsel again, another program), that is
// what the clipboard holds at the end. Runs under scripts/with-desktop.

#include "QeltApp/support/AtspiDriver.h"
#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QMultiHash>
#include <QScopeGuard>

#include <gtest/gtest.h>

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

// What qelt says when a read of the selection ended with nothing, and when it
// gave the clipboard back after a late copy.
const QString readFailed = QStringLiteral("划选取文失败：");
const QString givenBack = QStringLiteral("晚到的复制已落地，剪贴板已放回");

class LateCopyProgram : public test::ProgramFixture
{
protected:
    LateCopyProgram()
        : ProgramFixture({ QStringLiteral("xdotool"), QStringLiteral("xsel"), QStringLiteral("kate"),
            QStringLiteral("firefox-esr") })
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
    // application stopped as `gesture` says until qelt's read has failed and
    // for 4 s at least, the user copying meanwhile or not; then the
    // application goes on and its copy comes. A round in which qelt read the
    // selection before the application stopped tells nothing: it is played
    // again, and so is one in which the application never copied.
    void lateCopy(QProcess& application, const test::atspi::Node& text, Gesture gesture, bool userCopiesMeanwhile)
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
            const qsizetype logBefore = log().size();
            const auto said = [&] { return log().mid(logBefore); };
            forgetSelectionRecord();

            auto stopped = std::chrono::steady_clock::now();
            const auto stop = [&] {
                test::signalProcessTree(pid, SIGSTOP);
                stopped = std::chrono::steady_clock::now();
            };
            // Let go however the round ends.
            auto goOn = qScopeGuard([pid] { test::signalProcessTree(pid, SIGCONT); });
            const QString x1 = QString::number(place->from.x());
            const QString x2 = QString::number((place->from.x() + place->to.x()) / 2);
            const QString x3 = QString::number(place->to.x());
            const QString y = QString::number(place->from.y());
            switch (gesture) {
            case Gesture::drag:
                test::dragBetween(place->from, place->to);
                stop();
                break;
            case Gesture::tripleClick:
                test::clickAt(place->word, 3);
                stop();
                break;
            case Gesture::dragStoppedBeforeRelease:
                test::xdotool({ "mousemove", x1, y, "sleep", "0.15", "mousedown", "1", "sleep", "0.1", "mousemove", x2,
                    y, "sleep", "0.1", "mousemove", x3, y, "sleep", "0.1" });
                stop();
                test::xdotool({ "mouseup", "1" });
                break;
            }
            // The late answer is made certain: stopped until qelt's read has
            // ended (failed, or read before the stop), and for 4 s at least.
            const bool ended
                = waitFor([&] { return said().contains(readFailed) || selectionRecord().contains(line); }, 60000);
            ASSERT_TRUE(ended) << "qelt's read never ended: " << said().toStdString();
            std::this_thread::sleep_until(stopped + 4s);
            if (!said().contains(readFailed)) {
                std::printf("    the selection was read before the application stopped: once more\n");
                continue;
            }
            QByteArray expected = users;
            if (userCopiesMeanwhile) {
                const QDir meanwhile(home.filePath(QStringLiteral("meanwhile")));
                ASSERT_TRUE(QDir().mkpath(meanwhile.path()));
                ASSERT_NO_FATAL_FAILURE(holdClipboard(meanwhile.path(), copiedMeanwhile));
                expected = copiedMeanwhile;
            }
            ASSERT_EQ(clipboard().toStdString(), expected.toStdString());

            // The application goes on: it takes the gesture and qelt's copy
            // key, and its copy comes now, long after qelt gave up on it.
            goOn.dismiss();
            test::signalProcessTree(pid, SIGCONT);
            // qelt gives the clipboard back the moment the copy lands: one
            // seen replaced is waited on a moment more for that.
            const bool landed = waitFor([&] { return said().contains(givenBack) || clipboard() != expected; }, 30000);
            // An application that took qelt's key without copying (a busy
            // browser now and then) made no late copy: that round tells
            // nothing.
            if (!landed) {
                std::printf("    the application never copied: once more\n");
                continue;
            }
            const bool back = waitFor([&] { return said().contains(givenBack); }, 5000);
            const QByteArray now = clipboard();
            std::printf("    %s: the clipboard ends as \"%s\"\n", now == expected ? "kept" : "lost", now.constData());
            EXPECT_TRUE(back) << "qelt did not give the clipboard back: " << said().toStdString();
            EXPECT_EQ(now.toStdString(), expected.toStdString()) << said().toStdString();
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
        bool userCopiesMeanwhile;
    } cases[] = {
        { "stopped right after a drag", Gesture::drag, false },
        { "stopped right after a triple-click", Gesture::tripleClick, false },
        { "stopped right after a drag, the user copying meanwhile", Gesture::drag, true },
        { "stopped right after a triple-click, the user copying meanwhile", Gesture::tripleClick, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::printf("  %s\n", c.name);
        lateCopy(*kate, text, c.gesture, c.userCopiesMeanwhile);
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
        bool userCopiesMeanwhile;
    } cases[] = {
        { "stopped before the release", false },
        { "stopped before the release, the user copying meanwhile", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::printf("  %s\n", c.name);
        lateCopy(*firefox, text, Gesture::dragStoppedBeforeRelease, c.userCopiesMeanwhile);
    }
}
