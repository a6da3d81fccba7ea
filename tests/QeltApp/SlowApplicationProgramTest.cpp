// A tone chosen from the capsule rewrites a line in place with the real qelt
// program, in applications that answer slowly, as they do on a busy machine:
// the accessibility bus is held still in bursts from before the selection to
// the end of the run, and the application stops for a few seconds the moment
// qelt puts the answer on the clipboard to paste it, or does not answer at all
// while qelt looks for its text before the paste, or stops at qelt's paste key
// until qelt has stopped waiting for the paste. How long an application
// takes to answer never decides whether its text is editable, and the run
// either writes the answer exactly in the line's place and gives the user's
// clipboard back, or says that it did not write: then the text is as it was
// (or holds the answer, where the application took the paste after all),
// never the user's clipboard. A paste the application took is judged by what
// it did, and the line's text compares as the field holds it, whatever marks
// accessibility adds to it. KDE's editor (Kate itself, and the Qt stand-in
// that behaves as it does), a text area and an editable page in Chromium, and
// a text area in Firefox. Beside them, the same road where what an
// application does is not what it was given: a GTK 3 text view whose
// application changes every text it takes, and a line ending in an emoji in
// Chromium, whose accessibility then shows nothing selected; and a GTK 3 text
// view that stops answering the moment qelt's write through accessibility
// reaches it, for longer than the write waits. Runs under
// scripts/with-desktop.

#include "QeltApp/support/AtspiDriver.h"
#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/ProgramFixture.h"
#include "QeltPlatform/desktop/Replacer.h"
#include "QeltPlatform/os/x11/AtspiCalls.h"
#include "QeltLLM/support/ChatEvents.h"
#include "common/ChildProcesses.h"
#include "common/RunTool.h"

#include <QDir>
#include <QFile>
#include <QMultiHash>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

// Xlib's names (None, Status, Bool) stay below Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace qelt;

namespace
{

const QString line = QStringLiteral("Please send the report by Friday.");
const QByteArray users = QByteArrayLiteral("the user's own clipboard");

// Holds a program and the processes it started still in bursts, as a loaded
// machine starves it: stopped for `still`, then let run for `running`, over
// and over, until it goes; it runs on after that.
class HeldInBursts
{
public:
    HeldInBursts(pid_t root, std::chrono::milliseconds still, std::chrono::milliseconds running)
        : m_thread([this, root, still, running] {
            while (!m_done.load()) {
                test::signalProcessTree(root, SIGSTOP);
                std::this_thread::sleep_for(still);
                test::signalProcessTree(root, SIGCONT);
                std::this_thread::sleep_for(running);
            }
        })
    {
    }
    ~HeldInBursts()
    {
        m_done = true;
        m_thread.join();
    }
    HeldInBursts(const HeldInBursts&) = delete;
    HeldInBursts& operator=(const HeldInBursts&) = delete;

private:
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

// The window that owns the clipboard now; nothing without a display.
std::optional<Window> clipboardOwner()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return std::nullopt;
    }
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
    XCloseDisplay(display);
    return owner;
}

// Stops a program and the processes it started for `still` from the moment
// the clipboard gets a new owner (qelt, about to paste), as an application
// stops answering for a while on a busy machine; it runs on after that, or
// once this goes. With `fromNow`, it is stopped from the start as well, and
// does not answer while qelt looks for its field before the paste. The owner
// it waits to change is the one when it is made, however late its thread
// starts on a busy machine.
class StoppedAtTheNextCopy
{
public:
    StoppedAtTheNextCopy(pid_t root, std::chrono::milliseconds still, bool fromNow = false)
        : m_before(clipboardOwner())
        , m_thread([this, root, still, fromNow] {
            Display* display = m_before ? XOpenDisplay(nullptr) : nullptr;
            if (!display) {
                return;
            }
            if (fromNow) {
                test::signalProcessTree(root, SIGSTOP);
            }
            const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
            while (!m_done.load() && XGetSelectionOwner(display, clipboard) == *m_before) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            XCloseDisplay(display);
            if (!m_done.load()) {
                test::signalProcessTree(root, SIGSTOP);
                m_stopped = true;
                const auto until = std::chrono::steady_clock::now() + still;
                while (!m_done.load() && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            test::signalProcessTree(root, SIGCONT);
        })
    {
    }
    ~StoppedAtTheNextCopy()
    {
        m_done = true;
        m_thread.join();
    }
    StoppedAtTheNextCopy(const StoppedAtTheNextCopy&) = delete;
    StoppedAtTheNextCopy& operator=(const StoppedAtTheNextCopy&) = delete;
    // Whether the copy came and the program was stopped.
    bool stopped() const
    {
        return m_stopped.load();
    }

private:
    const std::optional<Window> m_before;
    std::atomic<bool> m_done = false;
    std::atomic<bool> m_stopped = false;
    std::thread m_thread;
};

// The accessibility bus of this desktop: its launcher, whose process tree
// holds the bus itself.
std::optional<pid_t> accessibilityBus()
{
    const QString reply = QString::fromUtf8(test::runTool(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
            QStringLiteral("string:org.a11y.Bus") }));
    static const QRegularExpression number(QStringLiteral("uint32 (\\d+)"));
    const QRegularExpressionMatch found = number.match(reply);
    if (!found.hasMatch()) {
        return std::nullopt;
    }
    return pid_t(found.captured(1).toInt());
}

class SlowApplicationProgram : public test::ProgramFixture
{
protected:
    SlowApplicationProgram()
        : ProgramFixture({ QStringLiteral("xdotool"), QStringLiteral("xsel"), QStringLiteral("kate"),
            QStringLiteral("chromium"), QStringLiteral("firefox-esr") })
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
        answerWith(QStringLiteral("Kindly send me"), QStringLiteral(" the report by Friday."));
    }

    // The lines of the document, the fifth one to be rewritten.
    QStringList lines() const
    {
        return { QStringLiteral("The first line stays."), QStringLiteral("The second line stays."),
            QStringLiteral("The third line stays."), QStringLiteral("The fourth line stays."), fifthLine,
            QStringLiteral("The sixth line stays."), QStringLiteral("The seventh line stays.") };
    }

    // How an application is started on a document of `lines()`: its process.
    using Start = std::function<QProcess*(const QString& content)>;
    // Where the drag over the line starts and ends, and a point past the end
    // of the first line, in the application's text that accessibility shows.
    struct Drag {
        QPoint from;
        QPoint to;
        QPoint away;
    };
    using Place = std::function<std::optional<Drag>(const test::atspi::Node& document)>;

    // Drags over the line until `read` holds. A drag the application takes
    // late may be read before it has selected the line: the line is dragged
    // again, after a press elsewhere has taken the selection away (a drag
    // that starts on a selection moves its text), from where `placed` then
    // tells it is (into `dragged`).
    static bool dragUntilRead(
        std::optional<Drag>& dragged, const std::function<bool()>& placed, const std::function<bool()>& read)
    {
        bool first = true;
        return waitFor(
            [&] {
                if (!std::exchange(first, false)) {
                    test::clickAt(dragged->away);
                    if (!placed()) {
                        return false;
                    }
                }
                test::dragBetween(dragged->from, dragged->to);
                return waitFor(read, 15000);
            },
            120000);
    }

    QProcess* startStandIn(const QString& content)
    {
        openStandIn({ QStringLiteral("--like-kde") }, QStringLiteral("note.txt"), content);
        return editor;
    }

    // A GTK 3 text view whose application changes every text it is given
    // as `change` says (data/changing-text-view.py).
    QProcess* startChangingView(const QString& content, const QString& change)
    {
        const QString path = home.filePath(QStringLiteral("changing-%1.txt").arg(change));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
        file.close();
        return &launch(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral(QELT_SOURCE_DIR "/tests/QeltPlatform/data/changing-text-view.py"),
                QStringLiteral("--change"), change, path },
            environment);
    }

    // The GTK 3 stand-in whose accessibility counts UTF-16 units
    // (data/utf16-text-view.py), which stops itself (SIGSTOP) the moment an
    // insertion of the answer's length through accessibility reaches it.
    QProcess* startStoppingAtTheWrite(const QString& content)
    {
        const QString path = home.filePath(QStringLiteral("utf16-note.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
        file.close();
        return &launch(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral(QELT_SOURCE_DIR "/tests/QeltPlatform/data/utf16-text-view.py"),
                QStringLiteral("--stop-at-insert-of"), QString::number(answer.size()), path },
            environment);
    }

    // The fifth line dragged over from the left edge of the text, where a
    // press puts the caret before its first character, to past its end. Its
    // height is that of its characters' boxes, or where a toolkit gives them
    // none, from its top to the next line's. Kate places its characters a
    // few points off to the side: only their line is taken from them. Its
    // characters are counted as accessibility counts them, an emoji as one.
    std::optional<Drag> dragOverTheFifthLine(const test::atspi::Node& document) const
    {
        const QString text = document.text().value_or(QString());
        const qsizetype found = text.indexOf(fifthLine);
        if (found < 0) {
            return std::nullopt;
        }
        // An emoji is two UTF-16 units: the application's offsets count it
        // as one character, unless its count of the text says that it
        // counts UTF-16 units.
        const bool unitsCounted = test::atspi::characterCount(document) == text.size();
        const auto offset
            = [&](qsizetype index) { return int(unitsCounted ? index : text.left(index).toUcs4().size()); };
        const int from = offset(found);
        const int to = offset(found + fifthLine.size());
        const QRect first = test::atspi::characterBox(document, from);
        const QRect last = test::atspi::characterBox(document, to - 1);
        const QRect next = test::atspi::characterBox(document, to + 1);
        const QRect edge = document.extents();
        const int pitch = next.top() - first.top();
        const int middle = first.height() > 0 ? first.center().y() : first.top() + pitch / 2;
        if (last.width() <= 0 || pitch <= 0 || (edge.isEmpty() && first.width() <= 0)) {
            return std::nullopt;
        }
        // A text that tells where its characters are and not where it is
        // itself (the UTF-16 stand-in): the press goes on the left half of
        // the line's first character, which puts the caret before it too.
        const int left = edge.isEmpty() ? first.left() + 1 : edge.left() + 2;
        return Drag { QPoint(left, middle), QPoint(last.right() + 40, middle),
            QPoint(last.right() + 40, middle - 4 * pitch) };
    }

    // KDE's editor: the Qt stand-in that behaves as it does, which says
    // itself where its lines are, then Kate.
    struct Editor {
        const char* name;
        Start start;
        Place place;
    };
    std::vector<Editor> kdesEditors()
    {
        const Place standInsLines = [this](const test::atspi::Node&) {
            return std::optional(Drag { onLine(4, 1), onLine(4, 420), onLine(0, 420) });
        };
        return {
            { "the stand-in", [this](const QString& content) { return startStandIn(content); }, standInsLines },
            { "Kate", [this](const QString& content) { return startKate(content); }, fromTheTextsEdge },
        };
    }

    // How the application is held while the run goes on.
    enum class Hold {
        // The accessibility bus held still in bursts from before the
        // selection until the run has ended, and the application stopped for
        // 4 s when qelt takes the clipboard to paste: as on a busy machine.
        busy,
        // The application stopped from the choice of the tone until qelt
        // takes the clipboard to paste: qelt looks for its field's text while
        // it does not answer, and can find it only after the paste.
        silentUntilThePaste,
        // The application stops itself at qelt's paste key, before it asks
        // for the clipboard's content (the stand-in's --stop-at-paste), and
        // goes on only once qelt's run has ended: it takes the paste after
        // qelt has stopped waiting for it, however late anything runs.
        pasteTakenTooLate,
        // The application stops itself the moment qelt's write through
        // accessibility reaches it, before it takes or answers it (the
        // stand-in's --stop-at-insert-of), and goes on only once qelt says
        // that it waits for the application's answer after its own wait for
        // the write, or once the run has ended: it stays silent past that
        // wait however late anything runs.
        stoppedAtTheWrite,
        // The same, and the user presses Escape as soon as it has stopped;
        // it goes on only once the run has ended.
        stoppedAtTheWriteEscaped,
        // Nothing held.
        none,
    };
    // What the run must end as.
    enum class Outcome {
        // Written exactly, or said not to be.
        writtenOrSaidNot,
        // Written, the user's clipboard back, no note.
        written,
        // Said not to be written, with the answer on the clipboard and no
        // note that asks for a paste, as the application may still take it.
        saidNotWritten,
        // Said not to be written, the line as the user had it, the answer on
        // the clipboard and no note that asks for a paste.
        leftAsItWas,
    };

    // One rewrite of the fifth line into `answer` in the application `start`
    // starts, held as `hold` says, that ends as `must` says.
    void rewriteTheFifthLine(
        const Start& start, const Place& place, Hold hold = Hold::busy, Outcome must = Outcome::writtenOrSaidNot)
    {
        using namespace std::chrono_literals;
        const std::optional<pid_t> bus = accessibilityBus();
        ASSERT_TRUE(bus) << "the accessibility bus was not found";
        const QString content = lines().join(QLatin1Char('\n')) + QLatin1Char('\n');
        QStringList writtenLines = lines();
        writtenLines[4] = answer;
        const QString written = writtenLines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        // Firefox gives an emoji with U+FEFF after it, which its text area
        // does not hold; an application may add marks of its own
        // (`addedMarks`), which the user does not read.
        const auto sameText = [this](QString one, QString other) {
            for (const QChar mark : addedMarks) {
                one.remove(mark);
                other.remove(mark);
            }
            return one.trimmed() == other.trimmed();
        };

        QProcess* application = start(content);
        ASSERT_TRUE(application);
        // Ended with the round, however it ends: the next one may start the
        // same application on the same profile.
        const auto end = qScopeGuard([application] {
            application->kill();
            application->waitForFinished(10000);
        });
        const test::atspi::Node document = frontTextHolding(*application, line);
        ASSERT_TRUE(document);
        // A browser tells where its characters are only once it has laid
        // the page out, and its window may still move on a busy desktop:
        // the place is asked again before every drag.
        std::optional<Drag> dragged;
        const auto placed = [&] { return waitFor([&] { return (dragged = place(document)).has_value(); }, 60000); };
        ASSERT_TRUE(placed()) << "the line's place was not told";
        ASSERT_NO_FATAL_FAILURE(holdClipboard(home.path(), users));
        const qsizetype logBefore = log().size();
        const auto report = [&] { return log().mid(logBefore); };

        std::optional<QRect> capsule;
        {
            std::optional<HeldInBursts> slow;
            if (hold == Hold::busy) {
                slow.emplace(*bus, 30ms, 5ms);
            }
            forgetSelectionRecord();
            const auto read = [&] { return selectionRecord().contains(QStringLiteral("选区内容 : ") + line); };
            ASSERT_TRUE(dragUntilRead(dragged, placed, read))
                << selectionRecord().toStdString() << report().toStdString();
            const QString record = selectionRecord();
            std::printf("  read: %s\n",
                qPrintable(record.section(QStringLiteral("读取路径 : "), 1).section(QLatin1Char('\n'), 0, 0)));
            EXPECT_TRUE(record.contains(QStringLiteral("可编辑   : 是（可就地替换）"))) << record.toStdString();

            capsule = capsuleNear(dragged->to);
            ASSERT_TRUE(capsule.has_value()) << report().toStdString();
            const test::atspi::Node qeltApp = test::atspi::waitForApplication(qelt.processId());
            test::clickAt(test::capsuleButton(*capsule, 1));
            const test::atspi::Node tone = qeltApp.waitFor({ ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("对同事") });
            ASSERT_TRUE(tone) << report().toStdString();
            std::optional<StoppedAtTheNextCopy> stopped;
            if (hold == Hold::busy || hold == Hold::silentUntilThePaste) {
                const auto still = hold == Hold::busy ? 4000ms : 0ms;
                stopped.emplace(pid_t(application->processId()), still, hold == Hold::silentUntilThePaste);
            }
            ASSERT_TRUE(clickOnOverlay(tone.extents().center())) << report().toStdString();
            if (hold == Hold::stoppedAtTheWrite || hold == Hold::stoppedAtTheWriteEscaped) {
                const qint64 pid = application->processId();
                ASSERT_TRUE(waitFor([&] { return test::processStopped(pid); }, 120000))
                    << "qelt's write never reached the application: " << report().toStdString();
                const bool escaped = hold == Hold::stoppedAtTheWriteEscaped;
                if (escaped) {
                    test::xdotool({ "key", "Escape" });
                }
                const auto mayGoOn = [&] {
                    const QString now = report();
                    return now.contains(QStringLiteral("划选改写 ✅")) || now.contains(QStringLiteral("划选改写 ❌"))
                        || (!escaped && now.contains(QStringLiteral("写回：应用还没有响应")));
                };
                ASSERT_TRUE(waitFor(mayGoOn, 180000))
                    << "the run neither ended nor waited for the answer: " << report().toStdString();
                // A run that ended did so while the application was still
                // silent.
                EXPECT_TRUE(test::processStopped(pid)) << report().toStdString();
                test::signalProcessTree(pid_t(pid), SIGCONT);
            }
            ASSERT_TRUE(waitFor([&] { return report().contains(QStringLiteral("划选改写 ✅")); }, 180000))
                << report().toStdString();
            EXPECT_TRUE(!stopped || hold == Hold::silentUntilThePaste || stopped->stopped())
                << "qelt never took the clipboard";
            if (hold == Hold::pasteTakenTooLate) {
                // The run has ended: the application, stopped at the paste
                // key (however late it got to it), goes on and takes the paste.
                ASSERT_TRUE(waitFor([&] { return test::processStopped(application->processId()); }, 60000))
                    << "qelt's paste key never reached the application: " << report().toStdString();
                test::signalProcessTree(pid_t(application->processId()), SIGCONT);
            }
        }

        // What the run said it did, and what the application holds once it
        // has taken all it was sent.
        static const QRegularExpression wrote(QStringLiteral("划选改写 ✅ .* 写回 (\\S+)"));
        const QString path = wrote.match(report()).captured(1);
        std::printf("  written back: %s\n", qPrintable(path));
        EXPECT_NE(path.toStdString(), "displayOnly") << "the answer was only shown: " << report().toStdString();
        const bool said = path == QStringLiteral("paste") || path == QStringLiteral("ax");
        if (must == Outcome::written) {
            EXPECT_TRUE(said) << report().toStdString();
        } else if (must == Outcome::saidNotWritten || must == Outcome::leftAsItWas) {
            EXPECT_FALSE(said) << report().toStdString();
        }
        const auto now = [&] { return document.text().value_or(QString()); };
        if (said) {
            EXPECT_FALSE(report().contains(QStringLiteral("写回提示："))) << report().toStdString();
            EXPECT_TRUE(waitFor([&] { return sameText(now(), written); }, 10000)) << now().toStdString();
            EXPECT_EQ(clipboard().toStdString(), users.toStdString());
        } else {
            // Said not to be written, with the answer left to paste: the
            // note comes on a line of its own, after the run's.
            EXPECT_TRUE(waitFor([&] { return report().contains(QStringLiteral("写回提示：")); }))
                << report().toStdString();
            EXPECT_TRUE(waitFor([&] { return sameText(now(), content) || sameText(now(), written); }, 10000))
                << now().toStdString();
            EXPECT_EQ(clipboard().toStdString(), answer.toStdString());
        }
        // An application that took the paste late took it with the answer;
        // a note never asks for a paste that would put the answer in twice.
        if (must == Outcome::saidNotWritten) {
            EXPECT_TRUE(waitFor([&] { return sameText(now(), written); }, 30000)) << now().toStdString();
            EXPECT_FALSE(report().contains(QStringLiteral("Ctrl+V"))) << report().toStdString();
        }
        // Nothing of the answer went in: the line stays as the user had it,
        // and no note asks for a paste of the answer beside it.
        if (must == Outcome::leftAsItWas) {
            EXPECT_TRUE(sameText(now(), content)) << now().toStdString();
            EXPECT_FALSE(report().contains(QStringLiteral("Ctrl+V"))) << report().toStdString();
        }
        EXPECT_FALSE(now().contains(QString::fromUtf8(users))) << now().toStdString();
        EXPECT_LE(now().count(QStringLiteral("the report by Friday")), 1) << now().toStdString();
    }

    // The answer the service gives, in two pieces.
    void answerWith(const QString& first, const QString& second)
    {
        answer = first + second;
        server.route("POST", chatPath, test::chatPair(first, second, 0));
    }

    QString answer;
    // The characters the application adds to what it is given, which the
    // user does not read.
    QString addedMarks = QString(QChar(0xFEFF));
    // The line to be rewritten; it starts with `line`.
    QString fifthLine = line;
    const Place fromTheTextsEdge = [this](const test::atspi::Node& document) { return dragOverTheFifthLine(document); };
};

} // namespace

// KDE's editor announces its focus on the list of open documents beside its
// text, so its selection is read by a copy and the text that holds it is
// looked for: held still in bursts, it answers that search late, and its
// text is editable all the same. The Qt stand-in first, then Kate.
TEST_F(SlowApplicationProgram, KdesEditorSlowToAnswerTakesAToneRewriteInPlaceOrIsToldNotTo)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    for (const auto& c : kdesEditors()) {
        SCOPED_TRACE(c.name);
        std::printf("%s\n", c.name);
        rewriteTheFifthLine(c.start, c.place);
    }
}

// Chromium takes a paste in its page's process, fetching the result and
// showing what it pasted later still when it is held still in bursts: the
// run is written only once the line shows the answer, and the user's
// clipboard goes back only then.
TEST_F(SlowApplicationProgram, ChromiumSlowToAnswerTakesAToneRewriteInPlaceOrIsToldNotTo)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const struct {
        const char* name;
        Start start;
    } cases[] = {
        { "a text area", [this](const QString& content) { return startChromium(content, true); } },
        { "an editable block", [this](const QString& content) { return startChromium(content, false); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::printf("%s\n", c.name);
        rewriteTheFifthLine(c.start, fromTheTextsEdge);
    }
}

// KDE's editor that does not answer while qelt looks for its text before the
// paste (on a busy desktop it answers that search late): the paste it takes
// is judged by what it did, and its text, found once it has taken the result,
// shows the answer in the line's place. Written, the user's clipboard back,
// and no note that would have the user paste the answer twice. The Qt
// stand-in first, then Kate.
TEST_F(SlowApplicationProgram, KdesEditorWhoseTextIsFoundOnlyAfterThePasteIsWritten)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    for (const auto& c : kdesEditors()) {
        SCOPED_TRACE(c.name);
        std::printf("%s\n", c.name);
        rewriteTheFifthLine(c.start, c.place, Hold::silentUntilThePaste, Outcome::written);
    }
}

// Firefox gives the text of a line with an emoji with U+FEFF after the emoji,
// which the text area does not hold: an answer with an emoji pasted in place
// of the line is written as soon as the line shows it, the user's clipboard
// back, and no note.
TEST_F(SlowApplicationProgram, FirefoxTakesAToneRewriteWithAnEmojiInPlace)
{
    answerWith(QStringLiteral("Kindly send me"), QStringLiteral(" the report by Friday 🌍 Qelt."));
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    rewriteTheFifthLine([this](const QString& content) { return startFirefox(content); }, fromTheTextsEdge, Hold::none,
        Outcome::written);
}

// Firefox gives the emoji of its text area with U+FEFF after each. A line
// that starts with emoji, one of them a sequence joined by U+200D, selected
// there and translated reaches the model as the text area holds it: no
// U+FEFF, the joiner kept; and so does the record of the selection. Firefox
// as it comes, which publishes its selection (PRIMARY), and told not to, so
// that the selection is read through accessibility alone.
TEST_F(SlowApplicationProgram, FirefoxSendsTheModelASelectionWithEmojiAsItsTextAreaHoldsIt)
{
    const QString emoji = QStringLiteral("👩\u200D💻 🌍 ");
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    struct Case {
        const char* name;
        bool publishesSelection;
    };
    const Case cases[] = { { "publishing its selection", true }, { "publishing no selection", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList content = lines();
        content[4] = emoji + line;
        QProcess* firefox
            = startFirefox(content.join(QLatin1Char('\n')) + QLatin1Char('\n'), true, c.publishesSelection);
        ASSERT_TRUE(firefox);
        const auto end = qScopeGuard([firefox] {
            firefox->kill();
            firefox->waitForFinished(10000);
        });
        const test::atspi::Node document = frontTextHolding(*firefox, line);
        ASSERT_TRUE(document);
        std::optional<Drag> dragged;
        const auto placed
            = [&] { return waitFor([&] { return (dragged = fromTheTextsEdge(document)).has_value(); }, 60000); };
        ASSERT_TRUE(placed()) << "the line's place was not told";
        const qsizetype logBefore = log().size();
        const auto report = [&] { return log().mid(logBefore); };

        // Firefox may take the drag late.
        forgetSelectionRecord();
        const auto read = [&] { return selectionRecord().contains(line); };
        ASSERT_TRUE(dragUntilRead(dragged, placed, read)) << selectionRecord().toStdString() << report().toStdString();
        const QString record = selectionRecord();
        std::printf("  %s, read: %s\n", c.name,
            qPrintable(record.section(QStringLiteral("读取路径 : "), 1).section(QLatin1Char('\n'), 0, 0)));
        EXPECT_TRUE(record.contains(QStringLiteral("选区内容 : ") + emoji + line)) << record.toStdString();
        EXPECT_FALSE(record.contains(QChar(0xFEFF))) << record.toStdString();

        const std::optional<QRect> capsule = capsuleNear(dragged->to);
        ASSERT_TRUE(capsule.has_value()) << report().toStdString();
        const qsizetype asked = server.requestCount("POST", chatPath);
        test::clickAt(test::capsuleButton(*capsule, 0));
        ASSERT_TRUE(waitFor([&] { return server.requestCount("POST", chatPath) > asked; })) << report().toStdString();
        const QString sent = test::chatMessages(server.requests("POST", chatPath).constLast());
        EXPECT_TRUE(sent.contains(emoji + line)) << sent.toStdString();
        EXPECT_FALSE(sent.contains(QChar(0xFEFF))) << sent.toStdString();
        // The panel goes before the next round.
        test::xdotool({ "key", "Escape" });
        EXPECT_TRUE(waitFor([] { return !test::overlayWindow().has_value(); })) << report().toStdString();
    }
}

// An application that takes the paste only after qelt has stopped waiting for
// it: said not to be written, the answer left on the clipboard (which is what
// the late paste then takes, never the user's own content), and no note that
// asks for a paste of the user's. The stand-in stops at qelt's paste key,
// before it asks for the answer, and goes on once the run has ended.
TEST_F(SlowApplicationProgram, APasteTakenTooLateIsSaidNotWrittenWithoutAskingForAnother)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const Editor standIn = kdesEditors().front();
    const Start stoppingAtThePaste = [this](const QString& content) {
        openStandIn(
            { QStringLiteral("--like-kde"), QStringLiteral("--stop-at-paste") }, QStringLiteral("note.txt"), content);
        return editor;
    };
    rewriteTheFifthLine(stoppingAtThePaste, standIn.place, Hold::pasteTakenTooLate, Outcome::saidNotWritten);
}

// A GTK 3 text view that stops answering the moment qelt's write into the
// selected line through accessibility reaches it (stopped, swapped out, busy),
// for longer than the write itself waits: qelt sends it nothing more until it
// answers (a paste sent meanwhile landed after the write, and the line held
// the answer twice). Let go while qelt waits for its answer, it takes the
// write, and the line is written in place, once, with the user's clipboard
// back and no note. When the user presses Escape while it is silent, the run
// ends at once, nothing more is sent, the note says that the rewrite may still
// appear and asks for no paste, and the answer is on the clipboard; the write
// lands once the application goes on.
TEST_F(SlowApplicationProgram, AWriteLeftUnansweredIsFollowedByNothingUntilTheApplicationAnswers)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const Start stoppingAtTheWrite = [this](const QString& content) { return startStoppingAtTheWrite(content); };
    const struct {
        const char* name;
        Hold hold;
        Outcome must;
        std::optional<QString> note;
    } cases[] = {
        { "let go while qelt waits for its answer", Hold::stoppedAtTheWrite, Outcome::written, std::nullopt },
        { "Escape pressed while it is silent", Hold::stoppedAtTheWriteEscaped, Outcome::saidNotWritten,
            Replacer::stoppedMessage() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::printf("%s\n", c.name);
        const qsizetype logBefore = log().size();
        rewriteTheFifthLine(stoppingAtTheWrite, fromTheTextsEdge, c.hold, c.must);
        if (c.note) {
            EXPECT_TRUE(waitFor([&] { return log().mid(logBefore).contains(QStringLiteral("写回提示：") + *c.note); }))
                << log().mid(logBefore).toStdString();
        }
    }
}

// A GTK 3 text view whose application changes what it is given, as
// autocorrecting and filtering applications do. Where it only adds marks the
// user does not read (U+FEFF after an emoji, U+200B or U+2060 before spaces),
// the answer is written in the line's place once, through accessibility, and
// the user's clipboard stays. Where it makes a change the user reads, what
// went in is taken out and the line put back; the text view then refuses to
// select it again (GTK 3 sets a selection only while there is one), so
// nothing more is written: the line stays as the user had it, once, the
// answer is on the clipboard, and no note asks for a paste that would put it
// beside the line.
TEST_F(SlowApplicationProgram, AnApplicationThatChangesWhatItIsGivenGetsTheAnswerOnceOrNotAtAll)
{
    answerWith(QStringLiteral("Kindly send me"), QStringLiteral(" the report by Friday！ 👍"));
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    addedMarks = QStringLiteral("\uFEFF\u200B\u2060");
    const struct {
        const char* change;
        Outcome must;
    } cases[] = {
        { "feff-after-emoji", Outcome::written },
        { "zwsp-before-spaces", Outcome::written },
        { "joiner-before-spaces", Outcome::written },
        { "ascii-punctuation", Outcome::leftAsItWas },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        std::printf("%s\n", c.change);
        rewriteTheFifthLine([this, change = QString::fromLatin1(c.change)](
                                const QString& content) { return startChangingView(content, change); },
            fromTheTextsEdge, Hold::none, c.must);
    }
}

// Chromium's accessibility shows nothing selected (the selection at the
// text's start, the caret at the line's end) once a selection ends after an
// emoji: the line is read by a copy, and as its text stands once in the text
// area, which tells where the selection is, the answer is written in its
// place, the user's clipboard back, and no note.
TEST_F(SlowApplicationProgram, ChromiumTakesAToneRewriteOfALineEndingInAnEmojiInPlace)
{
    fifthLine = line + QStringLiteral(" 🙂");
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    rewriteTheFifthLine([this](const QString& content) { return startChromium(content, true); }, fromTheTextsEdge,
        Hold::none, Outcome::written);
}
