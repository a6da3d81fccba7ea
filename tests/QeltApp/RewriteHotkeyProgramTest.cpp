// The real qelt program rewrites a real mousepad field: the rewrite hotkey is
// pressed through xdotool, the local model service answers over HTTP, and the
// field's whole text is replaced; a click while the answer streams cancels the
// rewrite and leaves the field as it was. Runs under scripts/with-desktop.

#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/DisplayKeys.h"
#include "QeltApp/support/ProgramFixture.h"
#include "QeltLLM/support/ChatEvents.h"
#include "QeltLLM/ServiceInstance.h"
#include "QeltPlatform/desktop/Replacer.h"
#include "QeltPlatform/desktop/TextCapture.h"

#include "common/ChildProcesses.h"
#include "common/PngBytes.h"
#include "common/RunTool.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

using namespace qelt;

namespace
{

const QString draft = QStringLiteral("你今天能看一下草稿吗");
const QString answer = QStringLiteral("Could you review the draft today?");

test::ScriptedReply chatStream(int pauseMs)
{
    return test::chatPair(QStringLiteral("\"Could you review"), QStringLiteral(" the draft today?\""), pauseMs);
}

QString activeWindow(const char* property)
{
    return test::xdotool({ "getactivewindow", QString::fromLatin1(property) }).trimmed();
}

class QeltRewriteProgram : public test::ProgramFixture
{
protected:
    QeltRewriteProgram()
        : ProgramFixture({ QStringLiteral("mousepad"), QStringLiteral("xdotool") })
    {
    }

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(editorHome.isValid());
        // One service, the loopback one, its key in the session keyring.
        useService(loopbackService());
    }

    void startQelt()
    {
        ProgramFixture::startQelt({ QStringLiteral("热键注册：Alt+R 改写 ✅") });
    }

    // An editor (or a terminal) with a home of its own, in front.
    void startInFront(const QString& program, const QStringList& arguments)
    {
        QProcessEnvironment editorEnvironment = environment;
        editorEnvironment.insert("HOME", editorHome.path());
        editorEnvironment.insert("XDG_CONFIG_HOME", editorHome.filePath(".config"));
        editorEnvironment.insert("XDG_DATA_HOME", editorHome.filePath(".local/share"));
        editor = &launch(program, arguments, editorEnvironment);
        ASSERT_TRUE(waitFor([&] { return activeWindow("getwindowpid") == QString::number(editor->processId()); }))
            << program.toStdString() << " never came to the front";
    }

    // An editor (mousepad unless named) on a file holding the draft, in
    // front; `arguments` go before the file.
    void startEditor(const QString& program = QStringLiteral("mousepad"), const QStringList& arguments = {})
    {
        file = editorHome.filePath(QStringLiteral("note.txt"));
        QFile note(file);
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(draft.toUtf8());
        note.close();
        startInFront(program, arguments + QStringList { file });
    }

    // Whether the file holds the text once mousepad has saved (some editors
    // end a saved file with a line break); if not, what it holds.
    ::testing::AssertionResult savedAs(const QString& expected)
    {
        test::xdotool({ "key", "--clearmodifiers", "ctrl+s" });
        QByteArray bytes;
        if (waitFor([&] {
                QFile note(file);
                bytes = note.open(QIODevice::ReadOnly) ? note.readAll() : QByteArray();
                return bytes == expected.toUtf8() || bytes == expected.toUtf8() + '\n';
            })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the file holds \"" << bytes.toStdString() << "\"";
    }
    // Mousepad marks a changed document with "*" before its name.
    bool documentChanged()
    {
        return activeWindow("getwindowname").startsWith(QLatin1Char('*'));
    }

    QTemporaryDir editorHome;
    QProcess* editor = nullptr;
    QString file;
};

TEST_F(QeltRewriteProgram, TheHotkeyReplacesTheFieldWithTheModelsAnswer)
{
    server.route("POST", chatPath, chatStream(50));
    startQelt();
    startEditor();
    ASSERT_TRUE(pressUntilRewriteRequested()) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("输入框改写 ✅")); })) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("输入框改写 ✅ Loopback · m1 / 取文 "))) << log().toStdString();
    EXPECT_EQ(server.requestCount("POST", chatPath), 1);
    EXPECT_TRUE(savedAs(answer));
}

// xsel holds the user's clipboard, and deletes what it holds when asked for
// DELETE: the capture asks it for its data alone, so the first press that
// reaches the field rewrites it and the clipboard comes back byte for byte.
TEST_F(QeltRewriteProgram, WhileXselHoldsTheClipboardTheFirstPressWorksAndTheClipboardComesBack)
{
    server.route("POST", chatPath, chatStream(50));
    startQelt();
    startEditor();
    const QByteArray users = QByteArrayLiteral("the user's own line\nand a second one \xe2\x9c\x93");
    holdClipboard(editorHome.path(), users);

    ASSERT_TRUE(pressUntilRewriteRequested()) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("输入框改写 ✅")); })) << log().toStdString();
    // No press failed on the field's text.
    EXPECT_FALSE(log().contains(QStringLiteral("输入框是空的"))) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("没抓到文本"))) << log().toStdString();
    EXPECT_EQ(clipboard(), users);
    EXPECT_TRUE(savedAs(answer));
}

TEST_F(QeltRewriteProgram, AClickWhileTheAnswerStreamsLeavesTheFieldUntouched)
{
    server.route("POST", chatPath, chatStream(3000));
    startQelt();
    startEditor();
    // The request is sent once the field has been captured: the interrupt
    // monitor is armed by then.
    ASSERT_TRUE(pressUntilRewriteRequested()) << log().toStdString();
    const qsizetype before = log().size();
    test::xdotool({ "click", "1" });
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("输入框改写被用户操作打断，已取消")); }))
        << log().toStdString();
    // The cancelled run drops its request at once; nothing can arrive late.
    EXPECT_TRUE(waitFor([&] { return server.openConnections() == 0; }, 2000));
    EXPECT_FALSE(log().mid(before).contains(QStringLiteral("输入框改写 ✅"))) << log().toStdString();
    EXPECT_FALSE(log().mid(before).contains(QStringLiteral("输入框改写 ❌"))) << log().toStdString();
    EXPECT_FALSE(documentChanged()) << activeWindow("getwindowname").toStdString();
    QFile note(file);
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(note.readAll()), draft);
}

// A rewrite of about 1 MB, with a character beyond the basic plane, into an
// editor whose accessibility counts UTF-16 units and shows a large insertion
// two seconds late (the stand-in data/utf16-text-view.py of the desktop
// tests): the field is written once, without the draft, the run is reported
// as written through accessibility with nothing to paste, the user's
// clipboard is theirs, and the next key typed lands after the answer.
TEST_F(QeltRewriteProgram, ALargeAnswerThatReachesAccessibilityLateIsWrittenOnceWithTheCaretAfterIt)
{
    QStringList pieces;
    QString longAnswer;
    const QString line = QStringLiteral("The quarterly numbers are in the attached sheet. 季度数据在附件里 🌍\n");
    while (longAnswer.toUtf8().size() < 1024 * 1024) {
        QString piece;
        for (int i = 0; i < 500; ++i) {
            piece += line;
        }
        pieces << piece;
        longAnswer += piece;
    }
    pieces.back() = pieces.back().trimmed();
    longAnswer = longAnswer.trimmed();
    server.route("POST", chatPath, test::chatStream(pieces));
    startQelt();
    const QByteArray users = QByteArrayLiteral("the user's own line");
    holdClipboard(editorHome.path(), users);
    startEditor(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(QELT_SOURCE_DIR "/tests/QeltPlatform/data/utf16-text-view.py"), QStringLiteral("--late"),
            QStringLiteral("2000") });

    ASSERT_TRUE(pressUntilRewriteRequested()) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("输入框改写 ✅")); }, 60000))
        << log().right(2000).toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral(" / 写回 ax"))) << log().right(2000).toStdString();
    const auto saved = [&] {
        QFile written(file);
        return written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll()) : QString();
    };
    EXPECT_TRUE(waitFor([&] { return saved() == longAnswer; }))
        << saved().size() << " units, beginning " << saved().left(40).toStdString();
    EXPECT_EQ(clipboard(), users);
    test::xdotool({ "key", "--clearmodifiers", "Z" });
    EXPECT_TRUE(waitFor([&] { return saved() == longAnswer + QLatin1Char('Z'); }))
        << "ends with " << saved().right(40).toStdString();
}

// KDE's editor on a loaded desktop takes a select-all only after the copy
// typed right behind it, and a copy with nothing selected copies the caret's
// line: on the empty last line of a document, just its line break (the
// stand-in's --late-select-all). The caret stands at the end of a 12-line
// document and xsel holds the user's clipboard: the first press of Alt+R
// rewrites the whole document, exactly, and the clipboard comes back.
TEST_F(QeltRewriteProgram, InKdesEditorWhoseSelectAllIsLateTheFirstPressRewritesTheWholeDocument)
{
    const QStringList pieces { QStringLiteral("Could you review the draft today?\n"),
        QStringLiteral("Thanks, and see you on Friday.") };
    server.route("POST", chatPath, test::chatStream(pieces));
    startQelt();
    const QByteArray users = QByteArrayLiteral("the user's own line");
    holdClipboard(editorHome.path(), users);
    QStringList lines;
    for (int i = 1; i <= 12; ++i) {
        lines << QStringLiteral("第%1行：请在周五前把报告发来。").arg(i);
    }
    ASSERT_NO_FATAL_FAILURE(
        openStandIn({ QStringLiteral("--like-kde"), QStringLiteral("--late-select-all"), QStringLiteral("300") },
            QStringLiteral("notes.txt"), lines.join(QLatin1Char('\n')) + QLatin1Char('\n')));
    const auto saved = [this] {
        QFile note(notePath);
        return note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.readAll()) : QString();
    };
    // The caret to the end, on the empty last line; the stand-in writes its
    // file on every change, so a key typed there and taken back shows that
    // the caret is there.
    test::xdotool({ "key", "--clearmodifiers", "ctrl+End", "x" });
    ASSERT_TRUE(waitFor([&] { return saved().endsWith(QStringLiteral("\nx")); })) << saved().toStdString();
    test::xdotool({ "key", "--clearmodifiers", "BackSpace" });
    ASSERT_TRUE(waitFor([&] { return saved() == lines.join(QLatin1Char('\n')) + QLatin1Char('\n'); }));

    test::xdotool({ "key", "alt+r" });
    ASSERT_TRUE(waitFor([&] {
        return log().contains(QStringLiteral("输入框改写 ✅")) || log().contains(QStringLiteral("输入框改写 ❌"));
    })) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("输入框改写 ✅"))) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("输入框是空的"))) << log().toStdString();
    EXPECT_EQ(server.requestCount("POST", chatPath), 1);
    const QString written = pieces.join(QString());
    EXPECT_TRUE(waitFor([&] { return saved() == written; })) << saved().toStdString();
    EXPECT_EQ(clipboard(), users);
}

// A GTK 3 text view holding a widget anchored among its characters, as a
// composer holds an attachment (the stand-in tests/editors/text-view-with-
// widget.py, which writes U+FFFC to its file where the widget stands). GTK's
// accessibility counts the widget as one character and leaves it out of the
// text it gives. Alt+R replaces the whole field, the widget with it: the field
// holds the answer and nothing of the draft, the run is reported written, and
// the model was sent the draft's text without a mark for the widget.
TEST_F(QeltRewriteProgram, AFieldHoldingAnEmbeddedWidgetIsReplacedWhole)
{
    server.route("POST", chatPath, chatStream(50));
    startQelt();
    file = editorHome.filePath(QStringLiteral("note.txt"));
    {
        QFile note(file);
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(QStringLiteral("你今天能看一下\uFFFC草稿吗").toUtf8());
    }
    startInFront(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(QELT_SOURCE_DIR "/tests/editors/text-view-with-widget.py"), file });
    ASSERT_FALSE(HasFatalFailure());
    const auto saved = [&] {
        QFile note(file);
        return note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.readAll()) : QString();
    };

    ASSERT_TRUE(pressUntilRewriteRequested()) << log().toStdString();
    ASSERT_TRUE(waitFor([&] {
        return log().contains(QStringLiteral("输入框改写 ✅")) || log().contains(QStringLiteral("输入框改写 ❌"));
    })) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral(" / 写回 ax"))) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("写回提示："))) << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return saved() == answer; })) << saved().toStdString();
    const QString asked = test::chatMessages(server.requests("POST", chatPath).constLast());
    EXPECT_TRUE(asked.contains(draft)) << asked.toStdString();
    EXPECT_FALSE(asked.contains(QChar(0xFFFC))) << asked.toStdString();
}

// An answer of about `bytes` in UTF-8, in pieces of the stream, with the
// answer whole.
struct LargeAnswer {
    QStringList pieces;
    QString whole;
};
LargeAnswer largeAnswer(qsizetype bytes)
{
    LargeAnswer large;
    const QString line = QStringLiteral("The quarterly numbers are in the attached sheet. 季度数据在附件里\n");
    const qsizetype lineBytes = line.toUtf8().size();
    for (qsizetype written = 0; written < bytes;) {
        QString piece;
        for (int i = 0; i < 100 && written < bytes; ++i, written += lineBytes) {
            piece += line;
        }
        large.pieces << piece;
        large.whole += piece;
    }
    large.pieces.back() = large.pieces.back().trimmed();
    large.whole = large.whole.trimmed();
    return large;
}

// Mousepad stops answering (its process stopped) the moment the service has
// sent the last byte of a large answer, for a few seconds, while qelt writes
// the answer back (or a moment later); then it goes on. Whatever it had been
// sent lands then: the field ends as the draft or as the answer, once, never
// both and never empty, nothing lands after the run has ended, nothing is
// left selected, and the note, if any, blames no change of the user's. The
// runs stop the editor at different moments of the write, for 1.5 to 12 s,
// and twice for longer than a write waits for an answer (30 s).
TEST_F(QeltRewriteProgram, ALargeWriteIntoAnEditorThatStopsAnsweringEndsAsTheDraftOrTheAnswerOnce)
{
    struct Case {
        qsizetype bytes;
        // How long after the last byte the editor stops, and for how long.
        int stopsAfterMs;
        int stoppedMs;
    };
    const Case cases[] = { { 1024 * 1024, 100, 3000 }, { 1024 * 1024, 300, 2000 }, { 100 * 1024, 0, 3000 },
        { 1024 * 1024, 0, 6000 }, { 100 * 1024, 150, 10000 }, { 1024 * 1024, 300, 2000 }, { 100 * 1024, 50, 1500 },
        { 1024 * 1024, 100, 12000 }, { 1024 * 1024, 50, 33000 }, { 100 * 1024, 0, 40000 } };
    startQelt();
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "run " << run << ": " << c.bytes << " bytes, stopped " << c.stopsAfterMs
                                        << " ms after the last byte for " << c.stoppedMs << " ms");
        const LargeAnswer large = largeAnswer(c.bytes);
        server.route("POST", chatPath, test::chatStream(large.pieces));
        startEditor(QStringLiteral("mousepad"), { QStringLiteral("--disable-server") });
        ASSERT_FALSE(HasFatalFailure());
        const qint64 pid = editor->processId();
        // The end marker is the last piece of the stream.
        const int last = int(large.pieces.size());
        std::atomic<bool> stopped = false;
        QElapsedTimer stoppedFor;
        server.setPieceWrittenHook([&, pid, last](int index) {
            if (index == last) {
                QTimer::singleShot(c.stopsAfterMs, [&, pid] {
                    ::kill(pid_t(pid), SIGSTOP);
                    stoppedFor.start();
                    stopped = true;
                });
            }
        });
        // The run is judged from the press that reached the model: a press
        // refused before it ("没抓到文本") is no outcome of this run.
        ASSERT_TRUE(pressUntilRewriteRequested()) << log().toStdString();
        const qsizetype logBefore = log().size();
        ASSERT_TRUE(waitFor([&] { return stopped.load(); }, 60000)) << log().right(2000).toStdString();
        waitFor([&] { return stoppedFor.hasExpired(c.stoppedMs); }, c.stoppedMs + 5000);
        ::kill(pid_t(pid), SIGCONT);
        server.setPieceWrittenHook({});

        const auto ended = [&] {
            const QString since = log().mid(logBefore);
            return since.contains(QStringLiteral("输入框改写 ✅")) || since.contains(QStringLiteral("输入框改写 ❌"));
        };
        // Qelt waits up to five minutes for an editor that has not answered
        // yet; on a busy machine mousepad takes minutes to lay out a large
        // insertion, so the run's end is waited for past Qelt's own wait.
        ASSERT_TRUE(waitFor(ended, 360000)) << log().right(2000).toStdString();
        const QString report = log().mid(logBefore);
        std::cout << "run " << run << " (" << c.bytes << " bytes, stopped " << c.stopsAfterMs
                  << " ms after the last byte for " << c.stoppedMs << " ms):\n"
                  << report.toStdString() << std::endl;

        // What the field holds, saved; then a key typed lands after it, and
        // nothing else arrives meanwhile.
        test::xdotool({ "key", "--clearmodifiers", "ctrl+s" });
        const auto saved = [&] {
            QFile note(file);
            QString text = note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.readAll()) : QString();
            if (text.endsWith(QLatin1Char('\n'))) {
                text.chop(1);
            }
            return text;
        };
        const bool settled
            = waitFor([&] { return !documentChanged() && (saved() == draft || saved() == large.whole); });
        EXPECT_TRUE(settled) << "the field holds " << saved().size() << " characters, beginning "
                             << saved().left(40).toStdString() << ", ending " << saved().right(40).toStdString();
        const QString held = saved();
        const bool written = held == large.whole;
        if (written) {
            EXPECT_TRUE(report.contains(QStringLiteral("输入框改写 ✅"))) << report.toStdString();
        }
        // A field left as the draft says why: the editor did not answer in
        // time, the field still held the draft, and the result is copied.
        if (held == draft) {
            EXPECT_TRUE(report.contains(Replacer::unansweredMessage())) << report.toStdString();
        }
        // No note blames a change of the user's, who typed nothing.
        EXPECT_FALSE(report.contains(QStringLiteral("改动过"))) << report.toStdString();
        EXPECT_FALSE(report.contains(QStringLiteral("核对不上"))) << report.toStdString();
        // Neither the draft nor the answer holds a Z: one typed now goes in
        // beside what the field holds, and takes nothing of it.
        if (settled) {
            test::xdotool({ "key", "--clearmodifiers", "Z" });
            test::xdotool({ "key", "--clearmodifiers", "ctrl+s" });
            EXPECT_TRUE(waitFor([&] {
                const QString now = saved();
                return !documentChanged() && now.count(QLatin1Char('Z')) == 1
                    && QString(now).remove(QLatin1Char('Z')) == held;
            })) << "after a typed Z the field holds "
                << saved().size() << " characters, beginning " << saved().left(40).toStdString() << ", ending "
                << saved().right(40).toStdString();
        }
        editor->kill();
        editor->waitForFinished();
        ++run;
    }
}

// Stops the process (SIGSTOP) once, as the server writes the answer's piece
// `index`.
void stopAtPiece(test::LoopbackServer& server, qint64 pid, int index)
{
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    server.setPieceWrittenHook([stopped, pid, index](int written) {
        if (written == index && !stopped->exchange(true)) {
            ::kill(pid_t(pid), SIGSTOP);
        }
    });
}

// The stand-in editor stops itself (SIGSTOP) the moment the insertion of a
// large answer reaches it through accessibility, before it takes or answers
// it, and stays stopped for longer than a write waits for an answer (30 s):
// libatspi gives a count it asked of the stopped editor as 0, the text looked
// emptied, and the draft was put back beside the insertion still to come.
// However long the editor stays silent, qelt sends it nothing more and waits
// until it answers: the field ends as the answer, once, never beside the
// draft, and the run is reported as written. When the user presses Escape
// while qelt waits, the wait ends at once, with the editor still stopped,
// and the note says that the rewrite may still appear; it does, once, when
// the editor goes on.
TEST_F(QeltRewriteProgram, ALargeWriteIntoAnEditorSilentLongerThanTheWaitLandsOnceWithATrueNote)
{
    struct Case {
        qsizetype bytes;
        int stoppedMs;
        // When the user presses Escape, counted from the stop.
        std::optional<int> escapeAfterMs;
    };
    const Case cases[]
        = { { 1024 * 1024, 33000, std::nullopt }, { 100 * 1024, 45000, std::nullopt }, { 1024 * 1024, 40000, 4000 } };
    startQelt();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, stopped for " << c.stoppedMs << " ms"
                                        << (c.escapeAfterMs ? ", Escape pressed meanwhile" : ""));
        const LargeAnswer large = largeAnswer(c.bytes);
        server.route("POST", chatPath, test::chatStream(large.pieces));
        startEditor(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral(QELT_SOURCE_DIR "/tests/QeltPlatform/data/utf16-text-view.py"),
                QStringLiteral("--stop-at-insert") });
        ASSERT_FALSE(HasFatalFailure());
        // The stand-in writes its file on every change: a key typed and taken
        // back shows that it takes keys by now. GTK in a Chinese session
        // takes keys through XIM, and a window just made active now and then
        // loses its first key: it is typed again until one lands. Keys reach
        // a window in the order they were typed, so once one shows, every
        // earlier one that was to land has landed.
        const auto saved = [&] {
            QFile written(file);
            return written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll()) : QString();
        };
        const auto typedBefore = [&] {
            const QString now = saved();
            qsizetype typed = 0;
            while (typed < now.size() && now.at(typed) == QLatin1Char('x')) {
                ++typed;
            }
            return now.mid(typed) == draft ? typed : 0;
        };
        for (int attempt = 0; attempt < 6 && typedBefore() == 0; ++attempt) {
            test::xdotool({ "key", "--clearmodifiers", "x" });
            waitFor([&] { return typedBefore() > 0; }, 10000);
        }
        const qsizetype typed = typedBefore();
        ASSERT_GT(typed, 0) << "the stand-in holds " << saved().toStdString()
                            << "; the keyboard is with a window of process "
                            << test::xdotool({ "getwindowfocus", "getwindowpid" }).trimmed().toStdString()
                            << ", the stand-in is process " << editor->processId();
        for (qsizetype key = 0; key < typed; ++key) {
            test::xdotool({ "key", "--clearmodifiers", "BackSpace" });
        }
        ASSERT_TRUE(waitFor([&] { return saved() == draft; })) << saved().toStdString();
        const qint64 pid = editor->processId();
        const qsizetype logBefore = log().size();
        const auto report = [&] { return log().mid(logBefore); };
        // A stand-in just started on a busy machine may miss the keys of the
        // first captures ("没抓到文本"): the hotkey is pressed until one reaches it.
        ASSERT_TRUE(pressUntilRewriteRequested()) << log().toStdString();
        ASSERT_TRUE(waitFor([&] { return test::processStopped(pid); }, 60000)) << log().right(2000).toStdString();
        QElapsedTimer stoppedFor;
        stoppedFor.start();
        if (c.escapeAfterMs) {
            waitFor([&] { return stoppedFor.hasExpired(*c.escapeAfterMs); }, *c.escapeAfterMs + 5000);
            test::xdotool({ "key", "Escape" });
            // Told while the editor is still stopped: the wait ended with
            // the key, not with the editor's answer.
            EXPECT_TRUE(waitFor([&] { return report().contains(Replacer::stoppedMessage()); }))
                << report().toStdString();
            EXPECT_TRUE(test::processStopped(pid));
        }
        waitFor([&] { return stoppedFor.hasExpired(c.stoppedMs); }, c.stoppedMs + 5000);
        ::kill(pid_t(pid), SIGCONT);

        // The run ends written, or with its note.
        ASSERT_TRUE(waitFor([&] { return report().contains(QStringLiteral("输入框改写 ✅")); }, 120000))
            << log().right(2000).toStdString();
        // The field settles as the answer, once.
        EXPECT_TRUE(waitFor([&] { return saved() == large.whole; }))
            << "the field holds " << saved().size() << " characters, beginning " << saved().left(40).toStdString()
            << ", ending " << saved().right(40).toStdString();
        if (c.escapeAfterMs) {
            // The note comes on a line of its own, after the run's.
            EXPECT_TRUE(waitFor([&] {
                return report().contains(QStringLiteral("写回提示：") + Replacer::stoppedMessage());
            })) << report().toStdString();
        } else {
            EXPECT_TRUE(report().contains(QStringLiteral("输入框改写 ✅"))) << report().toStdString();
            EXPECT_TRUE(report().contains(QStringLiteral(" / 写回 ax"))) << report().toStdString();
            EXPECT_FALSE(report().contains(QStringLiteral("写回提示："))) << report().toStdString();
        }
        EXPECT_FALSE(report().contains(Replacer::unansweredMessage())) << report().toStdString();
        EXPECT_FALSE(report().contains(QStringLiteral("改动过"))) << report().toStdString();
        EXPECT_FALSE(report().contains(QStringLiteral("核对不上"))) << report().toStdString();
        // Nothing is left selected, and nothing else arrives: a key typed
        // now goes in beside the answer and takes nothing of it.
        test::xdotool({ "key", "--clearmodifiers", "Z" });
        EXPECT_TRUE(waitFor([&] {
            const QString now = saved();
            return now.count(QLatin1Char('Z')) == 1 && QString(now).remove(QLatin1Char('Z')) == large.whole;
        })) << "after a typed Z the field holds "
            << saved().size() << " characters, beginning " << saved().left(40).toStdString() << ", ending "
            << saved().right(40).toStdString();
        editor->kill();
        editor->waitForFinished();
    }
}

// The editor stops answering (SIGSTOP) just before the last bytes of a 1 MB
// answer reach qelt, so before anything is written, for a few seconds or for
// longer than a write through accessibility waits (30 s); then it goes on.
// Qelt writes once it answers again and checks the field by a copy, whose
// text the stand-in hands over only 8 s after it was asked for a large one
// (--busy-after-copy, as a loaded machine makes mousepad do); mousepad is
// taken as it is. The field ends as the answer, once, the run is reported
// written with no note, and the user's clipboard is as the user had it.
TEST_F(QeltRewriteProgram, ALargeAnswerIntoAnEditorStoppedBeforeTheWriteIsReportedWrittenAndKeepsTheClipboard)
{
    struct Case {
        bool standIn;
        int stoppedMs;
    };
    const Case cases[] = { { true, 3000 }, { true, 33000 }, { false, 6000 } };
    const LargeAnswer large = largeAnswer(1024 * 1024);
    server.route("POST", chatPath, test::chatStream(large.pieces));
    startQelt();
    const QByteArray users = QByteArrayLiteral("the user's own line");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.standIn ? "the stand-in" : "mousepad") << ", stopped for " << c.stoppedMs
                                        << " ms before the write");
        if (c.standIn) {
            startEditor(QStringLiteral("/usr/bin/python3"),
                { QStringLiteral(QELT_SOURCE_DIR "/tests/QeltPlatform/data/utf16-text-view.py"),
                    QStringLiteral("--busy-after-copy"), QStringLiteral("8000") });
        } else {
            startEditor(QStringLiteral("mousepad"), { QStringLiteral("--disable-server") });
        }
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NO_FATAL_FAILURE(holdClipboard(editorHome.path(), users));
        const qint64 pid = editor->processId();
        // The last piece before the stream's end marker.
        stopAtPiece(server, pid, int(large.pieces.size()) - 1);
        // The run is judged from the press that reached the model: a press
        // refused before it ("没抓到文本") is no outcome of this run.
        ASSERT_TRUE(pressUntilRewriteRequested()) << log().toStdString();
        const qsizetype logBefore = log().size();
        const auto report = [&] { return log().mid(logBefore); };
        ASSERT_TRUE(waitFor([&] { return test::processStopped(pid); }, 60000)) << report().toStdString();
        QElapsedTimer stoppedFor;
        stoppedFor.start();
        waitFor([&] { return stoppedFor.hasExpired(c.stoppedMs); }, c.stoppedMs + 5000);
        ::kill(pid_t(pid), SIGCONT);
        server.setPieceWrittenHook({});

        // Qelt waits up to five minutes for an editor that has not answered
        // yet; the run's end is waited for past that.
        ASSERT_TRUE(waitFor(
            [&] {
                return report().contains(QStringLiteral("输入框改写 ✅"))
                    || report().contains(QStringLiteral("输入框改写 ❌"));
            },
            360000))
            << log().right(2000).toStdString();
        EXPECT_TRUE(report().contains(QStringLiteral("输入框改写 ✅"))) << report().toStdString();
        EXPECT_TRUE(
            report().contains(QStringLiteral(" / 写回 paste")) || report().contains(QStringLiteral(" / 写回 ax")))
            << report().toStdString();
        EXPECT_FALSE(report().contains(QStringLiteral("写回提示："))) << report().toStdString();
        EXPECT_FALSE(report().contains(QStringLiteral("核对不上"))) << report().toStdString();
        EXPECT_EQ(clipboard(), users);

        // What the field holds (mousepad's once saved); then a key typed goes
        // in after it, nothing being left selected.
        const auto saved = [&] {
            QFile note(file);
            QString text = note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.readAll()) : QString();
            if (!c.standIn && text.endsWith(QLatin1Char('\n'))) {
                text.chop(1);
            }
            return text;
        };
        const auto settledAs = [&](const QString& expected) {
            if (!c.standIn) {
                test::xdotool({ "key", "--clearmodifiers", "ctrl+s" });
            }
            return waitFor([&] { return (c.standIn || !documentChanged()) && saved() == expected; });
        };
        EXPECT_TRUE(settledAs(large.whole))
            << "the field holds " << saved().size() << " characters, beginning " << saved().left(40).toStdString()
            << ", ending " << saved().right(40).toStdString();
        test::xdotool({ "key", "--clearmodifiers", "Z" });
        EXPECT_TRUE(settledAs(large.whole + QLatin1Char('Z')))
            << "after a typed Z the field holds " << saved().size() << " characters, ending "
            << saved().right(40).toStdString();
        editor->kill();
        editor->waitForFinished();
    }
}

// KDE's editor (the Qt stand-in, whose text only keys can change) stops
// answering the moment qelt selects the field again to check it before the
// write (its process stopped), and the user presses Escape while qelt waits
// for that copy. The note says at once, with the editor still stopped, that
// nothing was written; once the editor goes on, the select-all and copy it
// still had to take land, and the field's caret and the user's clipboard
// are put back as they were: a key typed then goes where the caret was.
TEST_F(QeltRewriteProgram, EscapeWhileTheCheckWaitsForAStoppedEditorLeavesFieldAndClipboardAsFound)
{
    server.route("POST", chatPath, chatStream(50));
    startQelt();
    const QByteArray users = QByteArrayLiteral("the user's own line");
    holdClipboard(editorHome.path(), users);
    const QString lines = QStringLiteral("第一行：请在周五前把报告发来。\n第二行：谢谢。");
    ASSERT_NO_FATAL_FAILURE(
        openStandIn({ QStringLiteral("--like-kde"), QStringLiteral("--stop-at-select-all-after-copy") },
            QStringLiteral("notes.txt"), lines));
    const auto saved = [this] {
        QFile note(notePath);
        return note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.readAll()) : QString();
    };
    // The caret at the end of the first line; the stand-in writes its file
    // on every change, so a key typed there and taken back shows that it is
    // there.
    test::xdotool({ "key", "--clearmodifiers", "ctrl+Home", "End", "x" });
    ASSERT_TRUE(waitFor([&] { return saved() == QString(lines).insert(lines.indexOf(u'\n'), u'x'); }))
        << saved().toStdString();
    test::xdotool({ "key", "--clearmodifiers", "BackSpace" });
    ASSERT_TRUE(waitFor([&] { return saved() == lines; }));

    // The stand-in is the fixture's editor (this fixture's own is mousepad).
    const qint64 pid = ProgramFixture::editor->processId();
    const qsizetype logBefore = log().size();
    const auto report = [&] { return log().mid(logBefore); };
    ASSERT_TRUE(pressUntilRewriteRequested()) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return test::processStopped(pid); }, 60000)) << log().right(2000).toStdString();
    test::xdotool({ "key", "Escape" });
    // Told while the editor is still stopped.
    EXPECT_TRUE(waitFor([&] {
        return report().contains(QStringLiteral("写回提示：") + Replacer::stoppedUnwrittenMessage());
    })) << report().toStdString();
    EXPECT_TRUE(test::processStopped(pid));
    ::kill(pid_t(pid), SIGCONT);

    // The editor takes the select-all it had been sent (and the copy after
    // it, when qelt had typed that before it heard the Escape): the field's
    // caret comes back, and the user's clipboard.
    EXPECT_TRUE(waitFor([&] { return report().contains(QStringLiteral("选择已放回")); })) << report().toStdString();
    EXPECT_TRUE(waitFor([&] { return clipboard() == users; })) << clipboard().toStdString();
    EXPECT_EQ(saved(), lines);
    test::xdotool({ "key", "--clearmodifiers", "Z" });
    EXPECT_TRUE(waitFor([&] { return saved() == QString(lines).insert(lines.indexOf(u'\n'), u'Z'); }))
        << saved().toStdString();
    EXPECT_EQ(clipboard(), users);
    // Nothing was pasted.
    EXPECT_FALSE(report().contains(QStringLiteral("写回 paste"))) << report().toStdString();
}

// Mousepad with the draft, the caret at its start and nothing selected, and
// xsel holding the user's clipboard: the editor stops answering (its process
// stopped) as the answer's last piece reaches qelt, so before the check that
// selects and copies the field again, and the user presses Escape while
// qelt waits for it: some seconds into the stop, about when the check would
// type its keys, or as its select-all is typed. Every key on the display is
// heard. Qelt types nothing once it has heard the Escape; when the check's
// keys went before it, it says at once that nothing was written, and once
// the editor goes on and takes them, its caret is where the user left it,
// nothing is selected and the clipboard is the user's: a key typed then goes
// in at the start, beside the whole draft. An editor closed while stopped is
// waited for no more.
TEST_F(QeltRewriteProgram, EscapeWhileTheCheckWaitsForAStoppedMousepadLeavesItsCaretAndTheClipboardAsFound)
{
    struct Case {
        const char* name;
        qsizetype bytes; // 0: the short answer
        // Counted from the stop; absent: as the check's select-all is heard.
        std::optional<int> escapeAfterMs;
        int stoppedMs;
        // The editor is closed while stopped: nothing of it can land any
        // more, and qelt stops waiting for it.
        bool closed = false;
    };
    const Case cases[] = {
        { "a large answer, Escape 5 s into the stop", 100 * 1024, 5000, 9000 },
        { "a short answer, Escape 1.3 s into the stop", 0, 1300, 5000 },
        { "a short answer, Escape 1.6 s into the stop", 0, 1600, 5000 },
        { "a short answer, Escape 1.9 s into the stop", 0, 1900, 5000 },
        { "a short answer, Escape as the check's select-all is typed", 0, std::nullopt, 5000 },
        { "a short answer, Escape as the check's select-all is typed, the editor then closed", 0, std::nullopt, 3000,
            true },
    };
    // How soon after the Escape a key of qelt's may still reach the server,
    // sent before the Escape could reach qelt.
    constexpr qint64 onTheirWayMs = 5;
    test::DisplayKeys display;
    ASSERT_TRUE(display.listening());
    const unsigned int escape = display.keycode("Escape");
    const unsigned int selectAll = display.keycode("a");
    // Qelt's keys: its chords' letters, Control and End.
    const QList<unsigned int> qeltKeys { display.keycode("Control_L"), selectAll, display.keycode("c"),
        display.keycode("v"), display.keycode("End") };
    startQelt();
    const QByteArray users = QByteArrayLiteral("the user's own line");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList pieces = c.bytes > 0
            ? largeAnswer(c.bytes).pieces
            : QStringList { QStringLiteral("\"Could you review"), QStringLiteral(" the draft today?\"") };
        server.route("POST", chatPath, test::chatStream(pieces));
        startEditor(QStringLiteral("mousepad"), { QStringLiteral("--disable-server") });
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NO_FATAL_FAILURE(holdClipboard(editorHome.path(), users));
        test::xdotool({ "key", "--clearmodifiers", "ctrl+Home" });
        const qint64 pid = editor->processId();
        stopAtPiece(server, pid, int(pieces.size()) - 1);
        ASSERT_TRUE(pressUntilRewriteRequested()) << log().toStdString();
        const qsizetype logBefore = log().size();
        const auto report = [&] { return log().mid(logBefore); };
        ASSERT_TRUE(waitFor([&] { return test::processStopped(pid); }, 60000)) << report().toStdString();
        const qsizetype heardAtTheStop = display.keys().size();
        // Where the first press of a key is heard after the stop; -1 before it is.
        const auto heardAt = [&](unsigned int keycode) {
            const auto heard = display.keys();
            for (qsizetype i = heardAtTheStop; i < heard.size(); ++i) {
                if (heard.at(i).keycode == keycode && heard.at(i).pressed) {
                    return i;
                }
            }
            return qsizetype(-1);
        };
        QElapsedTimer stoppedFor;
        stoppedFor.start();
        if (c.escapeAfterMs) {
            waitFor([&] { return stoppedFor.hasExpired(*c.escapeAfterMs); }, *c.escapeAfterMs + 5000);
        } else {
            ASSERT_TRUE(waitFor([&] { return heardAt(selectAll) >= 0; }, 60000))
                << display.describe(heardAtTheStop).toStdString();
        }
        test::xdotool({ "key", "Escape" });
        ASSERT_TRUE(waitFor([&] { return heardAt(escape) >= 0; })) << display.describe(heardAtTheStop).toStdString();
        // Once qelt has stopped, the keys of the check are all it ever typed.
        const auto checkTyped = [&] { return heardAt(selectAll) >= 0 && heardAt(selectAll) < heardAt(escape); };
        const auto checkTold
            = [&] { return report().contains(QStringLiteral("写回提示：") + Replacer::stoppedUnwrittenMessage()); };
        ASSERT_TRUE(waitFor([&] {
            return report().contains(QStringLiteral("输入框改写被用户操作打断，已取消"))
                && (!checkTyped() || checkTold());
        })) << report().toStdString();
        EXPECT_TRUE(test::processStopped(pid));
        waitFor([&] { return stoppedFor.hasExpired(c.stoppedMs); }, c.stoppedMs + 5000);
        server.setPieceWrittenHook({});
        // Heard up to `end` (all when negative): nothing of qelt's after the
        // Escape. A key the server took within a few milliseconds of the
        // Escape was on its way before qelt could hear it (it looks at the
        // server's input just before each chord): what it does is undone as
        // for the keys before the Escape.
        const auto expectNothingOfQeltsAfterTheEscape = [&](qsizetype end) {
            const auto heard = display.keys();
            const qsizetype pressedEscape = heardAt(escape);
            const auto onItsWay = [&](qsizetype i) {
                return qint64(heard.at(i).time) - qint64(heard.at(pressedEscape).time) <= onTheirWayMs;
            };
            for (qsizetype i = pressedEscape; i < (end >= 0 ? end : heard.size()); ++i) {
                EXPECT_FALSE(heard.at(i).pressed && qeltKeys.contains(heard.at(i).keycode) && !onItsWay(i))
                    << "after the Escape (" << heard.at(pressedEscape).time
                    << "): " << display.describe(pressedEscape).toStdString();
            }
        };
        expectNothingOfQeltsAfterTheEscape(-1);
        if (c.closed) {
            editor->kill();
            editor->waitForFinished();
            EXPECT_TRUE(waitFor([&] { return report().contains(QStringLiteral("等着晚到按键的应用已经退出")); }))
                << report().toStdString();
            EXPECT_EQ(clipboard(), users);
            continue;
        }
        ::kill(pid_t(pid), SIGCONT);

        // What the editor had been sent lands, and the field's selection
        // goes back after it.
        if (checkTyped()) {
            EXPECT_TRUE(waitFor([&] { return report().contains(QStringLiteral("输入框的选择已放回")); }))
                << report().toStdString();
        }
        EXPECT_EQ(clipboard(), users);
        test::xdotool({ "key", "--clearmodifiers", "Z" });
        EXPECT_TRUE(savedAs(QLatin1Char('Z') + draft)) << report().toStdString();
        EXPECT_EQ(clipboard(), users);
        // Nothing of qelt's was typed after the Escape: what follows it is
        // the test's own Z and the save.
        expectNothingOfQeltsAfterTheEscape(heardAt(display.keycode("Z")));
        // A run whose check typed nothing before the Escape says nothing.
        if (!checkTyped()) {
            EXPECT_FALSE(report().contains(QStringLiteral("写回提示："))) << report().toStdString();
        }
        editor->kill();
        editor->waitForFinished();
    }
}

// KDE's editor, which only keys reach, with a 12-line document, the caret put
// at its end by Ctrl+End and xsel holding the user's clipboard; no model
// service listens. Alt+R fails ("网络不通"), and leaves the document as the
// user had it: nothing selected, so that a key typed then goes in at the end,
// and the clipboard is the user's. Kate itself, and the stand-in that acts as
// KDE's editor does on a loaded desktop (its select-all taken late).
TEST_F(QeltRewriteProgram, AFailedRewriteInKdesEditorLeavesItsCaretAndNothingSelected)
{
    ServiceInstance down = loopbackService();
    down.baseURL = QUrl(QStringLiteral("http://127.0.0.1:1/v1"));
    useService(down);
    startQelt();
    const QByteArray users = QByteArrayLiteral("the user's own line");
    ASSERT_NO_FATAL_FAILURE(holdClipboard(editorHome.path(), users));
    QStringList lines;
    for (int i = 1; i <= 12; ++i) {
        lines << QStringLiteral("第%1行：请在周五前把报告发来。").arg(i);
    }
    const QString document = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    struct Case {
        const char* name;
        bool kate;
    };
    const Case cases[] = { { "Kate", true }, { "the stand-in, its select-all taken late", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString path;
        if (c.kate) {
            path = editorHome.filePath(QStringLiteral("report.txt"));
            QFile note(path);
            ASSERT_TRUE(note.open(QIODevice::WriteOnly));
            note.write(document.toUtf8());
            note.close();
            QProcessEnvironment settings = environment;
            settings.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
            settings.insert("HOME", editorHome.path());
            settings.insert("XDG_CONFIG_HOME", editorHome.filePath(".config"));
            settings.insert("XDG_DATA_HOME", editorHome.filePath(".local/share"));
            editor = &launch(QStringLiteral("kate"), { QStringLiteral("-n"), path }, settings);
            ASSERT_TRUE(waitFor([&] { return frontPid() == QString::number(editor->processId()); }, 60000))
                << "Kate never came to the front";
        } else {
            ASSERT_NO_FATAL_FAILURE(openStandIn(
                { QStringLiteral("--like-kde"), QStringLiteral("--late-select-all"), QStringLiteral("300") },
                QStringLiteral("notes.txt"), document));
            path = notePath;
            editor = ProgramFixture::editor;
        }
        // The stand-in writes its file on every change, Kate once told to
        // (and may end it with a line break).
        const auto type = [&](const QStringList& keys) {
            test::xdotool(QStringList { "key", "--clearmodifiers" } + keys);
            if (c.kate) {
                test::xdotool({ "key", "--clearmodifiers", "ctrl+s" });
            }
        };
        const auto saved = [&] {
            QFile note(path);
            return note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.readAll()) : QString();
        };
        const auto holds = [&](const QString& text) {
            return waitFor([&] { return saved() == text || saved() == text + QLatin1Char('\n'); });
        };
        // The caret to the end, on the empty last line: a key typed there
        // and taken back shows that it is there. An editor just started may
        // not take keys yet: they are typed until one lands, and keys land in
        // the order typed, so once one shows, every earlier one has landed.
        const auto typedAtTheEnd = [&] {
            QString now = saved();
            if (now.endsWith(QLatin1String("x\n"))) {
                now.chop(1);
            }
            qsizetype typed = 0;
            while (typed < now.size() && now.at(now.size() - 1 - typed) == QLatin1Char('x')) {
                ++typed;
            }
            return now.left(now.size() - typed) == document ? typed : 0;
        };
        for (int attempt = 0; attempt < 6 && typedAtTheEnd() == 0; ++attempt) {
            type({ "ctrl+End", "x" });
            waitFor([&] { return typedAtTheEnd() > 0; }, 10000);
        }
        ASSERT_GT(typedAtTheEnd(), 0) << saved().toStdString();
        // Taken back, also one that lands late.
        for (int attempt = 0; attempt < 6 && typedAtTheEnd() > 0; ++attempt) {
            for (qsizetype key = typedAtTheEnd(); key > 0; --key) {
                type({ "BackSpace" });
            }
            holds(document);
        }
        ASSERT_TRUE(holds(document)) << saved().toStdString();

        const qsizetype logBefore = log().size();
        const auto report = [&] { return log().mid(logBefore); };
        // A press the editor takes too late to be captured is refused and
        // pressed again; the press that reached the service fails.
        ASSERT_TRUE(waitFor(
            [&] {
                if (report().count(QStringLiteral("输入框改写 ❌")) == report().count(QStringLiteral("没抓到文本"))) {
                    test::xdotool({ "key", "alt+r" });
                    waitFor([&] { return report().contains(QStringLiteral("输入框改写 ❌")); }, 20000);
                }
                return report().contains(QStringLiteral("输入框改写 ❌ 网络不通"));
            },
            120000))
            << report().toStdString();
        EXPECT_EQ(clipboard(), users);
        // Nothing is selected: a key typed now goes in at the end.
        type({ "Z" });
        EXPECT_TRUE(holds(document + QLatin1Char('Z')))
            << saved().toStdString() << "\n"
            << report().toStdString() << "\nthe keyboard is with "
            << test::xdotool({ "getwindowfocus", "getwindowname" }).toStdString() << " of process "
            << frontPid().toStdString();
        EXPECT_EQ(clipboard(), users);
        editor->kill();
        editor->waitForFinished();
    }
}

// A terminal would take the capture's Ctrl+C as an interrupt of its program:
// it is refused before any key, and the user reads why.
TEST_F(QeltRewriteProgram, ATerminalIsRefusedWithoutAKeyTyped)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()) {
        GTEST_SKIP() << "no xterm: run scripts/bootstrap";
    }
    server.route("POST", chatPath, chatStream(0));
    startQelt();
    startInFront(QStringLiteral("xterm"), {});
    test::xdotool({ "key", "alt+r" });
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("输入框改写 ❌")); })) << log().toStdString();
    EXPECT_TRUE(
        log().contains(QStringLiteral("输入框改写 ❌ 焦点处是只读的（终端这类地方 Ctrl+A 选的是整屏内容，不是输入框）")))
        << log().toStdString();
    EXPECT_EQ(server.requestCount("POST", chatPath), 0);
}

// The user's clipboard as an application of its own holds it: text in two
// targets, a page's markup, a picture and bytes of its own.
struct HeldFormat {
    const char* target;
    QByteArray bytes;
};

QList<HeldFormat> usersFormats()
{
    const QByteArray png = test::filledPng(QSize(8, 4), QColor(30, 120, 200), QImage::Format_RGB32);
    const QByteArray text = QByteArrayLiteral("the user's own line \xe2\x9c\x93");
    return {
        { "UTF8_STRING", text },
        { "text/plain;charset=utf-8", text },
        { "text/html", QByteArrayLiteral("<b>the user's own</b> line \xe2\x9c\x93") },
        { "image/png", png },
        { "application/x-qelt-users-own", QByteArray("\x00\x01\xfe\xff users", 10) },
    };
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The window that owns the clipboard now, as any client asks the X server.
xcb_window_t clipboardOwner()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection)) {
        return XCB_NONE;
    }
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, internAtom(connection, "CLIPBOARD")), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_NONE);
    std::free(reply);
    return owner;
}

// A clipboard holder stands in for the application the user copied in: it
// holds the clipboard with the user's formats and stops itself (SIGSTOP) the
// first time anyone asks it anything, before it answers, as an application
// stopped or hung just then; it answers once it goes on (SIGCONT). It says
// "owning WINDOW" once it holds the clipboard. Runs as a child of the test
// that needs it.
TEST(ClipboardHolderChild, DISABLED_HoldsTheClipboardAndStopsAtTheFirstRequest)
{
    if (qEnvironmentVariableIsEmpty("QELT_CLIPBOARD_HOLDER_CHILD")) {
        GTEST_SKIP() << "runs as a child of a test that needs a clipboard holder";
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    // The server's time now: a change of one of the window's properties.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
    xcb_timestamp_t time = 0;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const bool changed = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (changed) {
            time = reinterpret_cast<const xcb_property_notify_event_t*>(event)->time;
        }
        std::free(event);
        if (changed) {
            break;
        }
    }
    const xcb_atom_t clipboard = internAtom(connection, "CLIPBOARD");
    xcb_set_selection_owner(connection, window, clipboard, time);
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
    ASSERT_TRUE(owner && owner->owner == window);
    std::free(owner);

    const xcb_atom_t targetsAtom = internAtom(connection, "TARGETS");
    const xcb_atom_t timestampAtom = internAtom(connection, "TIMESTAMP");
    std::vector<std::pair<xcb_atom_t, QByteArray>> formats;
    std::vector<xcb_atom_t> targets { targetsAtom, timestampAtom };
    for (const HeldFormat& format : usersFormats()) {
        formats.emplace_back(internAtom(connection, format.target), format.bytes);
        targets.push_back(formats.back().first);
    }
    std::printf("owning %u\n", window);
    std::fflush(stdout);

    bool stopped = false;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
            const auto request = *reinterpret_cast<const xcb_selection_request_event_t*>(event);
            if (!stopped) {
                stopped = true;
                ::raise(SIGSTOP);
            }
            const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
            bool answered = true;
            const auto format = std::find_if(
                formats.begin(), formats.end(), [&](const auto& held) { return held.first == request.target; });
            if (request.target == targetsAtom) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                    uint32_t(targets.size()), targets.data());
            } else if (request.target == timestampAtom) {
                xcb_change_property(
                    connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &time);
            } else if (format != formats.end()) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, format->first, 8,
                    uint32_t(format->second.size()), format->second.constData());
            } else {
                answered = false;
            }
            xcb_selection_notify_event_t notify {};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request.time;
            notify.requestor = request.requestor;
            notify.selection = request.selection;
            notify.target = request.target;
            notify.property = answered ? property : xcb_atom_t(XCB_NONE);
            xcb_send_event(
                connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
            xcb_flush(connection);
        }
        std::free(event);
    }
}

// An application holds the user's clipboard with several formats, and stops
// (SIGSTOP) the moment the rewrite hotkey's capture asks it what it holds,
// before it answers: qelt waits for it without holding up anything else. A
// quit then, as a logout's SIGTERM or as Ctrl+Q in the settings window, ends
// qelt at once with 0, while the application is still stopped; a capture
// that waits it out gives up with a note, and types nothing. Either way no
// key of qelt's reaches the editor, which holds the draft with nothing
// selected, and the clipboard stays the application's, every format as it
// was, once it goes on. When it goes on while the capture waits, the rewrite
// is written and every format it held comes back byte for byte.
TEST_F(QeltRewriteProgram, AClipboardHolderStoppedAtTheCaptureHoldsUpNeitherAQuitNorTheUsersClipboard)
{
    enum class Then {
        terminated,
        quitInTheSettings,
        waitedOut,
        goesOn,
    };
    struct Case {
        const char* name;
        Then then;
    };
    const Case cases[] = {
        { "a logout's SIGTERM while the capture waits", Then::terminated },
        { "Ctrl+Q in the settings window while the capture waits", Then::quitInTheSettings },
        { "the capture waits it out", Then::waitedOut },
        { "the holder goes on while the capture waits", Then::goesOn },
    };
    test::DisplayKeys display;
    ASSERT_TRUE(display.listening());
    // The keys qelt types to select, copy and paste.
    const QList<unsigned int> qeltKeys { display.keycode("a"), display.keycode("c"), display.keycode("v") };
    const QList<HeldFormat> formats = usersFormats();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("POST", chatPath, chatStream(0));
        if (qelt.state() == QProcess::NotRunning) {
            startQelt();
        }
        const qsizetype logBefore = log().size();
        const auto report = [&] { return log().mid(logBefore); };
        const qsizetype requestsBefore = server.requestCount("POST", chatPath);
        startEditor(QStringLiteral("mousepad"), { QStringLiteral("--disable-server") });
        ASSERT_FALSE(HasFatalFailure());
        const QString editorWindow
            = test::xdotool({ "search", "--pid", QString::number(editor->processId()) }).trimmed().section(u'\n', 0, 0);

        QProcessEnvironment holderEnvironment = environment;
        holderEnvironment.insert(QStringLiteral("QELT_CLIPBOARD_HOLDER_CHILD"), QStringLiteral("1"));
        QProcess& holder = launch(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=ClipboardHolderChild.*"),
                QStringLiteral("--gtest_also_run_disabled_tests") },
            holderEnvironment);
        const qint64 holderPid = holder.processId();
        QByteArray said;
        ASSERT_TRUE(waitFor([&] {
            said += holder.readAllStandardOutput();
            return said.contains("owning ");
        })) << said.toStdString();
        const xcb_window_t holderWindow = said.mid(said.indexOf("owning ") + 7).split('\n').first().toUInt();
        ASSERT_EQ(clipboardOwner(), holderWindow);
        const auto goOn = qScopeGuard([holderPid] { ::kill(pid_t(holderPid), SIGCONT); });

        // Pressed again only where a press was refused (the editor's text
        // view may take the focus a moment after its window came up).
        const qsizetype heardBefore = display.keys().size();
        for (int press = 0; press < 10 && !test::processStopped(holderPid); ++press) {
            const qsizetype refused = report().count(QStringLiteral("输入框改写 ❌"));
            test::xdotool({ "key", "alt+r" });
            ASSERT_TRUE(waitFor([&] {
                return test::processStopped(holderPid) || report().count(QStringLiteral("输入框改写 ❌")) > refused;
            })) << report().toStdString();
        }
        ASSERT_TRUE(test::processStopped(holderPid)) << "the capture never asked for the clipboard\n"
                                                     << report().toStdString();

        if (c.then == Then::goesOn) {
            ::kill(pid_t(holderPid), SIGCONT);
            ASSERT_TRUE(waitFor([&] { return report().contains(QStringLiteral("输入框改写 ✅")); }, 120000))
                << report().toStdString();
            EXPECT_TRUE(savedAs(answer));
            for (const HeldFormat& format : formats) {
                SCOPED_TRACE(format.target);
                EXPECT_EQ(
                    test::runTool(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", format.target }),
                    format.bytes);
            }
            holder.kill();
            holder.waitForFinished();
            continue;
        }
        if (c.then == Then::terminated) {
            qelt.terminate();
        } else if (c.then == Then::quitInTheSettings) {
            QProcess second;
            startProgram(second, { QStringLiteral("--open-settings") });
            ASSERT_TRUE(second.waitForFinished(60000));
            ASSERT_NO_FATAL_FAILURE(activateSettings());
            test::xdotool({ "key", "--clearmodifiers", "ctrl+q" });
        }
        if (c.then == Then::waitedOut) {
            ASSERT_TRUE(waitFor([&] { return report().contains(QStringLiteral("输入框改写 ")); }, 120000))
                << report().toStdString();
            EXPECT_TRUE(report().contains(
                QStringLiteral("输入框改写 ❌ ") + TextCapture::CaptureError::clipboardUnanswered().description()))
                << report().toStdString();
            EXPECT_EQ(server.requestCount("POST", chatPath), requestsBefore);
        } else {
            // However long it takes to get there, qelt ends while the holder
            // is stopped.
            ASSERT_TRUE(waitFor([&] { return qelt.state() == QProcess::NotRunning; }, 120000)) << "qelt did not end";
            EXPECT_EQ(qelt.exitStatus(), QProcess::NormalExit) << log().toStdString();
            EXPECT_EQ(qelt.exitCode(), 0) << log().toStdString();
        }
        EXPECT_TRUE(test::processStopped(holderPid));
        const QList<test::DisplayKeys::Key> heard = display.keys().mid(heardBefore);
        EXPECT_TRUE(std::none_of(heard.begin(), heard.end(),
            [&](const test::DisplayKeys::Key& key) { return key.pressed && qeltKeys.contains(key.keycode); }))
            << "qelt typed into the editor: " << display.describe(heardBefore).toStdString();

        // Once the holder goes on, the clipboard is still its own, every
        // format as it was, and the editor holds the draft, nothing selected:
        // a key typed goes in beside it.
        ::kill(pid_t(holderPid), SIGCONT);
        EXPECT_EQ(clipboardOwner(), holderWindow);
        for (const HeldFormat& format : formats) {
            SCOPED_TRACE(format.target);
            EXPECT_EQ(test::runTool(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", format.target }),
                format.bytes);
        }
        test::xdotool({ "windowactivate", "--sync", editorWindow });
        ASSERT_TRUE(waitFor([&] { return activeWindow("getwindowpid") == QString::number(editor->processId()); }));
        test::xdotool({ "key", "--clearmodifiers", "Z" });
        EXPECT_TRUE(savedAs(QStringLiteral("Z") + draft));
        holder.kill();
        holder.waitForFinished();
    }
}

} // namespace
