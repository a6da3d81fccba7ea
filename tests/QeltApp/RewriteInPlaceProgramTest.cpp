// A tone chosen from the capsule, and the field-rewrite hotkey, write the
// answer in place in the form the selection was read, with the real qelt
// program and real applications through XTEST: a triple-clicked line that
// the application selects with its line break (Kate, Chromium) is rewritten
// with the next line where it was; a selection over paragraphs of LibreOffice
// Writer is replaced whole; a line of a web editor that holds a block a line
// (a <div> or a <p> each) in Chromium and Firefox is written in place; a line
// holding a no-break space is written (FeatherPad), and a field holding one is
// said to be written once it holds the answer; a line holding an emoji, and
// every line below one, is written in place in the text areas and web
// editors of Chromium and Firefox, and so is a web editor's line ending in a
// character beyond the basic plane, or dragged over back from the next line's
// start, and the first line typed into one, which stands in the editor's own
// text; a field whose write was refused takes the next ones. Beside them, one
// table of every form of a selection the write-back promises (a line dragged
// or triple-clicked, lines and paragraphs, white space, emoji, CR LF) in every
// field these tests drive, each application started once, and a long
// document of a web editor. Runs under scripts/with-desktop.

#include "QeltApp/support/AtspiDriver.h"
#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/ProgramFixture.h"
#include "QeltLLM/support/ChatEvents.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include <unistd.h>

using namespace qelt;

namespace
{

const QString line = QStringLiteral("Please send the report by Friday.");
const QString answer = QStringLiteral("Kindly send me the report by Friday.");

// The lines of the documents: the third one is selected.
const QStringList lines = { QStringLiteral("The first line stays."), QStringLiteral("The second line stays."), line,
    QStringLiteral("The fourth line stays."), QStringLiteral("The fifth line stays.") };

QString document(const QStringList& of)
{
    return of.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// A text as the user reads it: without the marks accessibility adds (Firefox's
// U+FEFF after an emoji, U+FFFC for an object), white space around it trimmed,
// and a no-break space as a space (a web page's editor holds a no-break space
// it is given between words as a plain one, as HTML does).
QString asRead(QString text)
{
    text.remove(QChar(0xFEFF));
    text.remove(QChar(0xFFFC));
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text.trimmed();
}

// The text of a field made of blocks (a web editor's block a line, a word
// processor's paragraphs): its blocks' texts, a line break between two.
QString blocksText(const test::atspi::Node& field)
{
    QStringList texts;
    for (const test::atspi::Node& block : field.children()) {
        if (const auto text = block.text()) {
            texts << asRead(*text);
        }
    }
    return texts.join(QLatin1Char('\n'));
}

class RewriteInPlaceProgram : public test::ProgramFixture
{
protected:
    explicit RewriteInPlaceProgram(
        QStringList applications = { QStringLiteral("kate"), QStringLiteral("chromium"), QStringLiteral("firefox-esr"),
            QStringLiteral("soffice"), QStringLiteral("featherpad"), QStringLiteral("mousepad") })
        : ProgramFixture(QStringList { QStringLiteral("xdotool"), QStringLiteral("xsel") } + applications)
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

    void answerWith(const QString& first, const QString& second)
    {
        server.route("POST", chatPath, test::chatPair(first, second, 0));
    }

    // What a run said of its write: the way it wrote ("ax", "paste",
    // "displayOnly", "failed", …) and the note it showed, if any.
    struct Said {
        QString path;
        QString note;
    };
    // The log since `from`, once a run of `channel` has ended there.
    Said ended(qsizetype from, const QString& channel)
    {
        // Whole lines only: the log comes through a pipe, a piece at a time.
        // A write with a note says it on the line after.
        const QRegularExpression wrote(QRegularExpression::escape(channel) + QStringLiteral(" ✅ [^\n]* 写回 (\\S+)\n"));
        const QRegularExpression note(QStringLiteral("写回提示：([^\n]*)\n"));
        const QRegularExpression refused(QRegularExpression::escape(channel) + QStringLiteral(" ❌ ([^\n]*)\n"));
        Said said;
        const auto over = [&] {
            const QString report = log().mid(from);
            if (const auto failed = refused.match(report); failed.hasMatch()) {
                said = { QStringLiteral("refused"), failed.captured(1) };
                return true;
            }
            const auto written = wrote.match(report);
            const auto told = note.match(report);
            said = { written.captured(1), told.captured(1) };
            const bool quiet = said.path == QStringLiteral("ax") || said.path == QStringLiteral("paste")
                || said.path == QStringLiteral("displayOnly");
            return written.hasMatch() && (quiet || told.hasMatch());
        };
        if (!waitFor(over, 180000)) {
            ADD_FAILURE() << "the run never ended: " << log().mid(from).toStdString();
        }
        return said;
    }

    // The colleague's tone chosen on the capsule that shows near `point`,
    // and what the run said once it ended.
    Said rewriteWithTheColleaguesTone(const QPoint& point, const std::function<void()>& beforeTheTone = {})
    {
        const qsizetype logBefore = log().size();
        const std::optional<QRect> capsule = capsuleNear(point);
        if (!capsule) {
            ADD_FAILURE() << "no capsule near the selection: " << log().mid(logBefore).toStdString();
            return {};
        }
        const test::atspi::Node qeltApp = test::atspi::waitForApplication(qelt.processId());
        if (!clickOnOverlay(test::capsuleButton(*capsule, 1))) {
            ADD_FAILURE() << "the capsule never took the pointer";
            return {};
        }
        const test::atspi::Node tone = qeltApp.waitFor({ ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("对同事") });
        if (tone && beforeTheTone) {
            beforeTheTone();
        }
        if (!tone || !clickOnOverlay(tone.extents().center())) {
            ADD_FAILURE() << "the tones never showed: " << log().mid(logBefore).toStdString();
            return {};
        }
        const Said said = ended(logBefore, QStringLiteral("划选改写"));
        std::printf("    written back: %s%s%s\n", qPrintable(said.path),
            said.note.isEmpty() ? "" : ", note: ", qPrintable(said.note));
        return said;
    }

    // Waits until qelt has read a selection holding each of `parts`, after
    // `select` made it at the places `place` found (asked before every try:
    // a window may still move, or lay its text out anew, after it shows);
    // a gesture the application took otherwise (clicks held too far apart
    // for a triple-click on a busy machine, a drag taken late, a place gone
    // stale) is made again, after `clear` took the selection away (a drag
    // that starts on a selection would move its text).
    bool readAfter(const std::function<bool()>& place, const std::function<void()>& clear,
        const std::function<void()>& select, const QStringList& parts)
    {
        // The record shows the start of a long selection: the first part
        // whole, and of the others their start.
        return readAfter(place, clear, select, [&parts](const QString& record) {
            return record.contains(QStringLiteral("选区内容 : ") + parts.first())
                && std::all_of(parts.begin(), parts.end(),
                    [&record](const QString& part) { return record.contains(part.left(10)); });
        });
    }
    // The same, until the selection's record is one `holds` accepts.
    bool readAfter(const std::function<bool()>& place, const std::function<void()>& clear,
        const std::function<void()>& select, const std::function<bool(const QString& record)>& holds)
    {
        const auto read = [&] { return holds(selectionRecord()); };
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!waitFor(place, 60000)) {
                ADD_FAILURE() << "the selection's place was not told";
                return false;
            }
            if (attempt > 0) {
                clear();
            }
            forgetSelectionRecord();
            select();
            if (waitFor(read, 15000)) {
                std::printf("    read: %s\n",
                    qPrintable(
                        selectionRecord().section(QStringLiteral("读取路径 : "), 1).section(QLatin1Char('\n'), 0, 0)));
                return true;
            }
        }
        ADD_FAILURE() << "qelt never read the selection: " << selectionRecord().toStdString()
                      << "\nthe application's published selection: " << primarySelection().toStdString();
        return false;
    }

    // The written line where the selected one was, and every other line as
    // it was; said to be written, with no note and the user's clipboard back.
    // Whether the field came to hold what was expected.
    bool expectWritten(const Said& said, const std::function<QString()>& now, const QString& expected)
    {
        EXPECT_TRUE(said.path == QStringLiteral("ax") || said.path == QStringLiteral("paste"))
            << said.path.toStdString() << " " << said.note.toStdString();
        EXPECT_TRUE(said.note.isEmpty()) << said.note.toStdString();
        const bool holds = waitFor([&] { return asRead(now()) == asRead(expected); }, 10000);
        EXPECT_TRUE(holds) << "now: " << now().toStdString() << "\nexpected: " << expected.toStdString();
        EXPECT_EQ(clipboard().toStdString(), users.toStdString());
        return holds;
    }

    // LibreOffice Writer on a document of these paragraphs, with nothing to
    // ask at its first start; its process (the one with its window) once it
    // is in front with its text on the accessibility bus, and its paragraph
    // holding `text` there.
    // With `roomBelow`, its window is smaller than the screen, which leaves
    // room below it for the pointer; with `zoom`, its document shows at that
    // many percent (it gives accessibility the paragraphs on screen alone).
    std::optional<qint64> startWriter(const QStringList& paragraphs, const QString& text, test::atspi::Node& paragraph,
        bool roomBelow = false, int zoom = 0)
    {
        // A profile of its own each time: one ended at once may leave its
        // lock behind.
        const QString profile = home.filePath(QStringLiteral("office-%1").arg(++m_documents));
        const QString settings = QDir(profile).filePath(QStringLiteral("user"));
        QDir().mkpath(settings);
        QFile registry(QDir(settings).filePath(QStringLiteral("registrymodifications.xcu")));
        EXPECT_TRUE(registry.open(QIODevice::WriteOnly));
        registry.write(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
            "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
            "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"ShowTipOfTheDay\" "
            "oor:op=\"fuse\"><value>false</value></prop></item>\n"
            "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"FirstRun\" "
            "oor:op=\"fuse\"><value>false</value></prop></item>\n");
        if (roomBelow) {
            registry.write("<item oor:path=\"/org.openoffice.Setup/Office/Factories/"
                           "org.openoffice.Setup:Factory['com.sun.star.text.TextDocument']\">"
                           "<prop oor:name=\"ooSetupFactoryWindowAttributes\" oor:op=\"fuse\">"
                           "<value>40,40,1000,560;1;0,0,1280,800;</value></prop></item>\n");
        }
        if (zoom > 0) {
            registry.write(QStringLiteral("<item oor:path=\"/org.openoffice.Office.Writer/Layout/Zoom\">"
                                          "<prop oor:name=\"Type\" oor:op=\"fuse\"><value>0</value></prop>"
                                          "<prop oor:name=\"Value\" oor:op=\"fuse\"><value>%1</value></prop></item>\n")
                               .arg(zoom)
                               .toUtf8());
        }
        registry.write("</oor:items>\n");
        registry.close();
        QString body;
        for (const QString& p : paragraphs) {
            body += p.isEmpty() ? QStringLiteral("<text:p/>") : QStringLiteral("<text:p>%1</text:p>").arg(p);
        }
        const QString path = home.filePath(QStringLiteral("letter-%1.fodt").arg(m_documents));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                                   "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                                   "office:version=\"1.2\" "
                                   "office:mimetype=\"application/vnd.oasis.opendocument.text\">"
                                   "<office:body><office:text>")
            + body + QStringLiteral("</office:text></office:body></office:document>\n"))
                       .toUtf8());
        file.close();
        // Its temporary files in its profile, which goes with the test.
        QProcessEnvironment office = environment;
        office.insert(QStringLiteral("TMPDIR"), profile);
        m_pipesBefore = officePipes();
        m_office = &launch(QStringLiteral("soffice"),
            { QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                QStringLiteral("--norestore"), QStringLiteral("--nologo"), QStringLiteral("--writer"), path },
            office);
        // The launcher starts the office in a process of its own; its window
        // is named after this document, not the one of a round before.
        const QString title = QFileInfo(path).fileName() + QStringLiteral(" - LibreOffice Writer");
        QString pid;
        if (!waitFor(
                [&] {
                    pid = frontPid();
                    return test::xdotool({ QStringLiteral("getactivewindow"), QStringLiteral("getwindowname") })
                        .contains(title);
                },
                120000)) {
            ADD_FAILURE() << "Writer never came to the front";
            return std::nullopt;
        }
        m_officePid = pid.toLongLong();
        paragraph = test::atspi::editableTextHolding(*m_officePid, text);
        EXPECT_TRUE(paragraph) << "Writer's text never showed on the accessibility bus";
        return paragraph ? m_officePid : std::nullopt;
    }

    // Ends the last Writer started, at once, and removes the pipe it leaves
    // in /tmp for its single instance (it removes it only when it quits by
    // itself), so that the test leaves /tmp as it found it.
    void endWriter()
    {
        if (m_officePid) {
            ::kill(pid_t(*std::exchange(m_officePid, std::nullopt)), SIGKILL);
        }
        if (m_office) {
            m_office->kill();
            m_office->waitForFinished(30000);
        }
        for (const QString& pipe : officePipes()) {
            if (!m_pipesBefore.contains(pipe)) {
                QFile::remove(QDir(QStringLiteral("/tmp")).filePath(pipe));
            }
        }
    }

    // The pipes the office makes in /tmp for its single instance.
    static QStringList officePipes()
    {
        return QDir(QStringLiteral("/tmp"))
            .entryList({ QStringLiteral("OSL_PIPE_%1_*").arg(::getuid()) }, QDir::AllEntries | QDir::System);
    }

    // The paragraphs of Writer's document that show on screen (Writer gives
    // accessibility those alone), as the user reads them; empty ones, and
    // ones that have not said their text yet while the view scrolls, left
    // out.
    static QStringList shownParagraphs(const test::atspi::Node& body)
    {
        QStringList shown;
        for (const test::atspi::Node& paragraph : body.children()) {
            const QString text = asRead(paragraph.text().value_or(QString()));
            if (!text.isEmpty()) {
                shown << text;
            }
        }
        return shown;
    }

    // The whole of a Writer document whose paragraphs all differ, from its
    // paragraph `first` to `last`, gathered a screen at a time: its view is
    // turned to the top with the wheel at `over`, then down a few notches at
    // a time (fewer lines than a screen holds), each look going on from the
    // last paragraph seen, until `last` shows. A turn over the gap between two
    // pages may show no other paragraphs: the next one follows. Empty where
    // the view never showed it so.
    QStringList wholeDocument(
        const test::atspi::Node& body, const QPoint& over, const QString& first, const QString& last)
    {
        if (!waitFor(
                [&] {
                    const QStringList shown = shownParagraphs(body);
                    if (!shown.isEmpty() && shown.first() == first) {
                        return true;
                    }
                    test::scrollAt(over, -20);
                    return false;
                },
                120000)) {
            std::printf(
                "    the view never turned to the top: %s\n", qPrintable(shownParagraphs(body).join(QLatin1Char('|'))));
            return {};
        }
        QStringList seen = shownParagraphs(body);
        const QDeadlineTimer deadline(300000);
        while (!seen.contains(last)) {
            if (deadline.hasExpired()) {
                std::printf("    the view never turned on from %s\n", qPrintable(seen.last()));
                return {};
            }
            const QStringList before = shownParagraphs(body);
            test::scrollAt(over, 3);
            QStringList shown;
            waitFor(
                [&] {
                    shown = shownParagraphs(body);
                    return !shown.isEmpty() && shown != before;
                },
                1000);
            const qsizetype at = shown.indexOf(seen.last());
            if (at < 0) {
                std::printf("    the view turned past %s: %s\n", qPrintable(seen.last()),
                    qPrintable(shown.join(QLatin1Char('|'))));
                return {};
            }
            seen += shown.mid(at + 1);
        }
        return seen;
    }

    // The client area of the window in front, and the screen's size.
    static QRect frontWindowArea()
    {
        const QString told = test::xdotool(
            { QStringLiteral("getactivewindow"), QStringLiteral("getwindowgeometry"), QStringLiteral("--shell") });
        const auto value = [&told](const QString& name) {
            const QRegularExpression pattern(
                QStringLiteral("^%1=(\\d+)$").arg(name), QRegularExpression::MultilineOption);
            return pattern.match(told).captured(1).toInt();
        };
        return QRect(value(QStringLiteral("X")), value(QStringLiteral("Y")), value(QStringLiteral("WIDTH")),
            value(QStringLiteral("HEIGHT")));
    }
    static QSize screenSize()
    {
        const QStringList size = test::xdotool({ QStringLiteral("getdisplaygeometry") }).simplified().split(' ');
        return size.size() == 2 ? QSize(size.at(0).toInt(), size.at(1).toInt()) : QSize();
    }

    // What a round left open (a panel shown only, a note after a failure)
    // goes before the next one: it would take the clicks meant for the next
    // application. An Escape closes it; one that stayed, or that came back,
    // is said in the test's output with what qelt said meanwhile, and gets
    // another Escape.
    void closeOverlay()
    {
        for (int escapes = 0; escapes < 3; ++escapes) {
            const std::optional<test::DesktopWindow> shown = test::overlayDesktopWindow();
            if (!shown) {
                return;
            }
            if (escapes > 0) {
                std::printf("    the overlay (%s, %dx%d) is still there after an Escape; qelt said:\n%s\n",
                    qPrintable(shown->id), shown->area.width(), shown->area.height(), qPrintable(log().right(2000)));
            }
            test::xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
            waitFor([] { return !test::overlayWindow().has_value(); }, 10000);
        }
        ASSERT_FALSE(test::overlayWindow().has_value())
            << "the overlay stayed after three Escapes: " << log().right(3000).toStdString();
    }

    const QByteArray users = QByteArrayLiteral("the user's own clipboard");

    // The web editors that hold a block a line, each on a page holding
    // `content`: Chromium's with a <div> and with a <p> a line, Firefox's
    // with a <div>.
    struct BlockEditor {
        const char* name;
        std::function<QProcess*()> start;
    };
    std::vector<BlockEditor> blockEditors(const QStringList& content)
    {
        return {
            { "Chromium, a <div> a line",
                [this, content] { return startChromium(document(content), WebField::divALine); } },
            { "Chromium, a <p> a line",
                [this, content] { return startChromium(document(content), WebField::paragraphALine); } },
            { "Firefox, a <div> a line",
                [this, content] { return startFirefox(document(content), WebField::divALine); } },
        };
    }

    // Each of `rows` of a web editor's `blocks` triple-clicked inside its
    // first word and rewritten with the colleague's tone: the answer goes in
    // its place alone, `expected` (the editor's lines) following each write.
    void rewriteTripleClickedRows(const test::atspi::Node& blocks, const QStringList& content,
        std::initializer_list<int> rows, QStringList& expected)
    {
        for (const int row : rows) {
            SCOPED_TRACE(row);
            std::printf("   line %d\n", row);
            ASSERT_NO_FATAL_FAILURE(closeOverlay());
            QPoint word;
            const auto placed = [&] {
                const QRect box = test::atspi::characterBox(blocks.child(row), 3);
                word = box.center();
                return !box.isEmpty();
            };
            ASSERT_TRUE(readAfter(
                placed, [] {}, [&] { test::clickAt(word, 3); }, { content.at(row).left(20) }));
            const Said said = rewriteWithTheColleaguesTone(word);
            expected[row] = answer;
            expectWritten(
                said, [&] { return blocksText(blocks); }, expected.join(QLatin1Char('\n')));
        }
    }

private:
    int m_documents = 0;
    // The launcher of the last Writer started (it ends once the office has),
    // the office's process, and the office's pipes there were before it.
    QProcess* m_office = nullptr;
    std::optional<qint64> m_officePid;
    QStringList m_pipesBefore;
};

// Ends a process when the round ends, however it ends: the next round may
// start the same application on the same profile.
auto endedWithTheRound(QProcess* process)
{
    return qScopeGuard([process] {
        process->kill();
        process->waitForFinished(10000);
    });
}

} // namespace

// Kate and Chromium (its text area and an editable block) select a
// triple-clicked line together with its line break, which qelt sets aside
// when it reads the line: the rewrite goes in its place with the line break
// kept, so the next line starts where it did. Mousepad and Firefox select the
// line without it, and are written in the same way.
TEST_F(RewriteInPlaceProgram, ATripleClickedLineIsRewrittenWithTheNextLineWhereItWas)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const QString content = document(lines);
    QStringList writtenLines = lines;
    writtenLines[2] = answer;
    const QString written = document(writtenLines);
    struct Application {
        const char* name;
        std::function<QProcess*()> start;
    };
    const Application applications[] = {
        { "Kate", [&] { return startKate(content); } },
        { "Chromium's text area", [&] { return startChromium(content, WebField::textArea); } },
        { "Chromium's editable block", [&] { return startChromium(content, WebField::editableBlock); } },
        { "Firefox's text area", [&] { return startFirefox(content, WebField::textArea); } },
        { "mousepad",
            [&] {
                openNote(QStringLiteral("note.txt"), content);
                return editor;
            } },
    };
    for (const Application& application : applications) {
        SCOPED_TRACE(application.name);
        std::printf("  %s\n", application.name);
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        QProcess* started = application.start();
        ASSERT_TRUE(started);
        const auto end = endedWithTheRound(started);
        const test::atspi::Node text = frontTextHolding(*started, line);
        ASSERT_TRUE(text);
        ASSERT_NO_FATAL_FAILURE(holdClipboard(home.path(), users));
        // Inside the line's first word. Kate gives its characters' boxes no
        // height and puts them a border's width to the side: the lines are
        // told by their tops, and the word by the text's own left edge. A
        // click elsewhere just before the clicks would count as one of them
        // (GTK counts it so), and a triple-click needs no selection taken
        // away: none is.
        QPoint word;
        const auto placed = [&] {
            const qsizetype at = text.text().value_or(QString()).indexOf(line);
            const QRect box = test::atspi::characterBox(text, int(at + 3));
            const QRect below = test::atspi::characterBox(text, int(at + line.size() + 3));
            const QRect first = test::atspi::characterBox(text, 3);
            const QRect edge = text.extents();
            const int pitch = below.top() - box.top();
            if (at < 0 || box.width() <= 0 || first.width() <= 0 || edge.isEmpty() || pitch <= 0
                || first.top() >= box.top()) {
                return false;
            }
            word = QPoint(edge.left() + 25, box.top() + pitch / 2);
            return true;
        };
        ASSERT_TRUE(readAfter(
            placed, [] {}, [&] { test::clickAt(word, 3); }, { line }));
        const Said said = rewriteWithTheColleaguesTone(word);
        expectWritten(
            said, [&] { return text.text().value_or(QString()); }, written);
    }
}

// A selection over two and over three paragraphs of Writer, empty ones among
// them, is replaced whole, once, by the answer, by a paste, and said to be
// written only once the document holds the answer in place of all of them; a
// selection inside one paragraph is written in its place as before. A drag to
// the start of the paragraph after the last one (the common way to take whole
// lines with the mouse) takes the paragraph break before it: the selection is
// replaced whole, and that paragraph stays where it was.
TEST_F(RewriteInPlaceProgram, AWriterSelectionOverParagraphsIsReplacedWhole)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const QStringList paragraphs = { QStringLiteral("First paragraph stays here."), QString(), line,
        QStringLiteral("We will review it on Monday."), QString(), QStringLiteral("Thanks for your patience."),
        QStringLiteral("The last paragraph stays.") };
    struct Case {
        const char* name;
        int first;
        int last;
        // To the start of the paragraph after the last one, else past the
        // last one's end.
        bool toTheNextStart = false;
    };
    const Case cases[] = {
        { "two paragraphs", 2, 3 },
        { "three paragraphs, an empty one between", 3, 5 },
        { "four paragraphs, an empty one among them", 2, 5 },
        { "inside one paragraph", 2, 2 },
        { "two paragraphs, to the start of the next one", 2, 3, true },
        { "three paragraphs, an empty one between, to the start of the next one", 3, 5, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::printf("  %s\n", c.name);
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        test::atspi::Node firstParagraph;
        const auto end = qScopeGuard([this] { endWriter(); });
        ASSERT_TRUE(startWriter(paragraphs, paragraphs.at(c.first), firstParagraph));
        ASSERT_NO_FATAL_FAILURE(holdClipboard(home.path(), users));
        const test::atspi::Node body = firstParagraph.parent();
        const auto paragraph = [&](int index) { return body.child(index); };
        ASSERT_TRUE(waitFor([&] { return blocksText(body) == paragraphs.join(QLatin1Char('\n')); }, 30000))
            << blocksText(body).toStdString();
        // From the left half of the first paragraph's first character to
        // past the last one's end, or to the left half of the next one's
        // first character, and a point on the first paragraph.
        QPoint from;
        QPoint to;
        QPoint away;
        const auto placed = [&] {
            const QRect first = test::atspi::characterBox(paragraph(c.first), 0);
            const QRect last = c.toTheNextStart
                ? test::atspi::characterBox(paragraph(c.last + 1), 0)
                : test::atspi::characterBox(paragraph(c.last), int(paragraphs.at(c.last).size()) - 1);
            const QRect top = test::atspi::characterBox(paragraph(0), 10);
            from = QPoint(first.left() + 1, first.center().y());
            to = c.toTheNextStart ? QPoint(last.left() + 1, last.center().y())
                                  : QPoint(last.right() + 30, last.center().y());
            away = top.center();
            return !first.isEmpty() && !last.isEmpty() && !top.isEmpty();
        };
        const QStringList selected = paragraphs.mid(c.first, c.last - c.first + 1);
        QStringList parts = selected;
        parts.removeAll(QString());
        ASSERT_TRUE(readAfter(
            placed, [&] { test::clickAt(away); }, [&] { test::dragBetween(from, to); }, parts));
        const Said said = rewriteWithTheColleaguesTone(to);
        QStringList expected = paragraphs;
        expected.erase(expected.begin() + c.first, expected.begin() + c.last + 1);
        expected.insert(c.first, answer);
        expectWritten(
            said, [&] { return blocksText(body); }, expected.join(QLatin1Char('\n')));
    }
}

// A drag from a paragraph of Writer down past its window's bottom edge, held
// there while Writer scrolls, selects more paragraphs than show on screen,
// and Writer gives accessibility those on screen alone. The selection is
// never taken for its last paragraph: it is replaced whole, with the user's
// clipboard back, or nothing is written and the note says so (and that the
// answer is on the clipboard, as it is); the document stays as it was
// besides.
TEST_F(RewriteInPlaceProgram, AWriterDragHeldBelowTheWindowIsReplacedWholeOrNotAtAll)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    QStringList paragraphs;
    for (int i = 0; i < 240; ++i) {
        paragraphs << QStringLiteral("Paragraph %1 of the long letter stays.").arg(i);
    }
    // The drag goes on at least this far down before it ends.
    const int scrolledTo = 50;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::printf("  round %d\n", round);
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        test::atspi::Node start;
        const auto end = qScopeGuard([this] { endWriter(); });
        ASSERT_TRUE(startWriter(paragraphs, paragraphs.at(2), start, true));
        ASSERT_NO_FATAL_FAILURE(holdClipboard(home.path(), users));
        const test::atspi::Node body = start.parent();
        const QRect window = frontWindowArea();
        ASSERT_GT(screenSize().height() - window.bottom(), 80) << "no room below Writer's window";
        // From the left half of the third paragraph's first character, down
        // inside the window, and on below its bottom edge.
        QPoint from;
        ASSERT_TRUE(waitFor([&] {
            const QRect first = test::atspi::characterBox(body.child(2), 0);
            from = QPoint(first.left() + 1, first.center().y());
            return !first.isEmpty() && asRead(body.child(2).text().value_or(QString())) == paragraphs.at(2);
        }));
        const QPoint below(from.x() + 120, window.bottom() + 40);
        const auto at = [](const QPoint& point) {
            return QStringList { QString::number(point.x()), QString::number(point.y()) };
        };
        forgetSelectionRecord();
        test::xdotool(QStringList { QStringLiteral("mousemove") } + at(from)
            + QStringList { QStringLiteral("sleep"), QStringLiteral("0.15"), QStringLiteral("mousedown"),
                QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mousemove") }
            + at(from + QPoint(60, 40))
            + QStringList { QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mousemove") }
            + at(QPoint(below.x(), window.bottom() - 40))
            + QStringList { QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mousemove") } + at(below));
        // Held there until the view shows paragraphs that far down.
        const bool scrolled = waitFor(
            [&] {
                const QStringList shown = shownParagraphs(body);
                return !shown.isEmpty() && paragraphs.indexOf(shown.first()) >= scrolledTo;
            },
            60000);
        test::xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") });
        ASSERT_TRUE(scrolled) << "Writer never scrolled: "
                              << shownParagraphs(body).join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(waitFor([&] { return selectionRecord().contains(QStringLiteral("选区内容 : ")); }, 15000))
            << "qelt never read the selection";
        std::printf("    read: %s\n",
            qPrintable(selectionRecord().section(QStringLiteral("读取路径 : "), 1).section(QLatin1Char('\n'), 0, 0)));
        const Said said = rewriteWithTheColleaguesTone(below);
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        const QStringList now = wholeDocument(body, window.center(), paragraphs.first(), paragraphs.last());
        if (said.path == QStringLiteral("failed")) {
            EXPECT_EQ(said.note.toStdString(), "选中的文字跨了几段，没法整段替换，没有写回；结果已复制");
            EXPECT_EQ(now.join(QLatin1Char('\n')).toStdString(), paragraphs.join(QLatin1Char('\n')).toStdString());
            EXPECT_EQ(QString::fromUtf8(clipboard()).toStdString(), answer.toStdString());
        } else {
            // Written: the answer where the selection began, in place of all
            // the paragraphs from there on to where the drag ended.
            EXPECT_TRUE(said.path == QStringLiteral("paste"))
                << said.path.toStdString() << " " << said.note.toStdString();
            EXPECT_TRUE(said.note.isEmpty()) << said.note.toStdString();
            const qsizetype resumed = paragraphs.indexOf(now.value(3));
            EXPECT_TRUE(now.value(2).startsWith(answer) && resumed >= scrolledTo
                && now.mid(0, 2) + now.mid(3) == paragraphs.mid(0, 2) + paragraphs.mid(resumed))
                << now.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(clipboard().toStdString(), users.toStdString());
        }
    }
}

// Chromium and Firefox, an editable block whose lines are each a <div> or a
// <p> of its own, as web mail and most web editors hold them: a line dragged
// over is read there, and its rewrite is written in its place and checked as
// in any field. A selection over two lines, two blocks, is only shown.
TEST_F(RewriteInPlaceProgram, ALineOfAWebEditorWithABlockALineIsWrittenInPlace)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const QString content = document(lines);
    QStringList writtenLines = lines;
    writtenLines[2] = answer;
    struct Browser {
        const char* name;
        std::function<QProcess*()> start;
    };
    const Browser browsers[] = {
        { "Chromium, a <div> a line", [&] { return startChromium(content, WebField::divALine); } },
        { "Chromium, a <p> a line", [&] { return startChromium(content, WebField::paragraphALine); } },
        { "Firefox, a <div> a line", [&] { return startFirefox(content, WebField::divALine); } },
        { "Firefox, a <p> a line", [&] { return startFirefox(content, WebField::paragraphALine); } },
    };
    for (const Browser& browser : browsers) {
        SCOPED_TRACE(browser.name);
        std::printf("  %s\n", browser.name);
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        QProcess* started = browser.start();
        ASSERT_TRUE(started);
        const auto end = endedWithTheRound(started);
        const test::atspi::Node block = frontTextHolding(*started, line);
        ASSERT_TRUE(block);
        const test::atspi::Node blocks = block.parent();
        ASSERT_NO_FATAL_FAILURE(holdClipboard(home.path(), users));
        // From the left edge of the line's block to past its end, and a
        // point on the first line to take the selection away.
        QPoint from;
        QPoint to;
        QPoint away;
        const auto placed = [&] {
            const QRect edge = block.extents();
            const QRect last = test::atspi::characterBox(block, int(line.size()) - 1);
            const QRect first = test::atspi::characterBox(blocks.child(0), 3);
            from = QPoint(edge.left() + 2, last.center().y());
            to = QPoint(last.right() + 40, last.center().y());
            away = first.center();
            return !edge.isEmpty() && !last.isEmpty() && !first.isEmpty() && first.top() < last.top();
        };
        ASSERT_TRUE(readAfter(
            placed, [&] { test::clickAt(away); }, [&] { test::dragBetween(from, to); }, { line }));
        EXPECT_TRUE(selectionRecord().contains(QStringLiteral("可编辑   : 是（可就地替换）")))
            << selectionRecord().toStdString();
        const Said said = rewriteWithTheColleaguesTone(to);
        expectWritten(
            said, [&] { return blocksText(blocks); }, writtenLines.join(QLatin1Char('\n')));

        // Over the last two lines, two blocks: the answer is only shown,
        // and the editor stays as it was.
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        const auto overTwo = [&] {
            const QRect fourth = test::atspi::characterBox(blocks.child(3), 0);
            const QRect fifth = test::atspi::characterBox(blocks.child(4), int(lines.at(4).size()) - 1);
            const QRect first = test::atspi::characterBox(blocks.child(0), 3);
            from = QPoint(fourth.left() + 1, fourth.center().y());
            to = QPoint(fifth.right() + 40, fifth.center().y());
            away = first.center();
            return !fourth.isEmpty() && !fifth.isEmpty() && !first.isEmpty();
        };
        ASSERT_TRUE(readAfter(
            overTwo, [&] { test::clickAt(away); }, [&] { test::dragBetween(from, to); }, { lines.at(3), lines.at(4) }));
        const Said shown = rewriteWithTheColleaguesTone(to);
        EXPECT_EQ(shown.path.toStdString(), "displayOnly") << shown.note.toStdString();
        EXPECT_EQ(asRead(blocksText(blocks)).toStdString(), asRead(writtenLines.join(QLatin1Char('\n'))).toStdString());
    }
}

// An emoji is text as any other: in a text area and in a web editor with a
// <div> a line, of Chromium (whose accessibility counts a selection's offsets
// otherwise than the rest of its text once an emoji stands before them) and
// of Firefox, a line holding an emoji, one holding a joined emoji, one ending
// in an emoji and a plain line below them are each rewritten in their place,
// the lowest first, so that every line rewritten has all the emoji above or
// in it, and the last one, ending in an emoji, is the only one left (where
// Chromium cannot tell a selection that ends just after it). The text area's
// line is triple-clicked, the editor's dragged over.
TEST_F(RewriteInPlaceProgram, ALineHoldingAnEmojiAndEveryLineBelowOneIsWrittenInPlace)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const QStringList emojiLines = { QStringLiteral("The first line stays."), QStringLiteral("The second line stays."),
        QStringLiteral("Please send the report by Friday \U0001F44D"),
        QStringLiteral("Please send the report \U0001F44D by Friday."),
        QStringLiteral("Please send the family \U0001F468\u200D\U0001F469\u200D\U0001F467 report by Friday."),
        QStringLiteral("Please send the plain report by Friday."), QStringLiteral("The last line stays.") };
    const QString content = document(emojiLines);
    struct Line {
        const char* name;
        int index;
    };
    const Line selected[] = {
        { "the plain line below them", 5 },
        { "a line holding a joined emoji", 4 },
        { "a line holding an emoji", 3 },
        { "a line ending in an emoji", 2 },
    };
    struct Field {
        const char* name;
        std::function<QProcess*()> start;
        bool blockALine;
    };
    const Field fields[] = {
        { "Chromium's text area", [&] { return startChromium(content, WebField::textArea); }, false },
        { "Chromium, a <div> a line", [&] { return startChromium(content, WebField::divALine); }, true },
        { "Firefox's text area", [&] { return startFirefox(content, WebField::textArea); }, false },
        { "Firefox, a <div> a line", [&] { return startFirefox(content, WebField::divALine); }, true },
    };
    // Accessibility counts characters: an emoji beyond the basic plane is one.
    const auto characters = [](const QString& text) { return int(text.toUcs4().size()); };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        std::printf("  %s\n", field.name);
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        QProcess* started = field.start();
        ASSERT_TRUE(started);
        const auto end = endedWithTheRound(started);
        const test::atspi::Node text = frontTextHolding(*started, emojiLines.at(5));
        ASSERT_TRUE(text);
        // A web editor's lines are the blocks of the editor around them.
        const test::atspi::Node blocks = field.blockALine ? text.parent() : test::atspi::Node();
        ASSERT_NO_FATAL_FAILURE(holdClipboard(home.path(), users));
        const auto now = [&] { return field.blockALine ? blocksText(blocks) : text.text().value_or(QString()); };
        QStringList held = emojiLines;
        for (const Line& line : selected) {
            SCOPED_TRACE(line.name);
            std::printf("   %s\n", line.name);
            ASSERT_NO_FATAL_FAILURE(closeOverlay());
            const QString target = emojiLines.at(line.index);
            QPoint at;
            if (field.blockALine) {
                // From the left edge of the line's block to past its end, and
                // a point on the first line to take the selection away.
                QPoint from;
                QPoint away;
                const auto placed = [&] {
                    const test::atspi::Node block = blocks.child(line.index);
                    const QRect edge = block.extents();
                    const QRect last = test::atspi::characterBox(block, characters(target) - 1);
                    const QRect first = test::atspi::characterBox(blocks.child(0), 3);
                    from = QPoint(edge.left() + 2, last.center().y());
                    at = QPoint(last.right() + 40, last.center().y());
                    away = first.center();
                    return !edge.isEmpty() && !last.isEmpty() && !first.isEmpty() && first.top() < last.top();
                };
                ASSERT_TRUE(readAfter(
                    placed, [&] { test::clickAt(away); }, [&] { test::dragBetween(from, at); }, { target }));
            } else {
                // Inside the line's first word, placed by its characters and
                // those of the line below. The lines are counted: Firefox's
                // text holds U+FEFF after an emoji.
                const auto placed = [&] {
                    const QString whole = text.text().value_or(QString());
                    const auto lineStart = [&whole](int index) {
                        qsizetype start = 0;
                        for (int n = 0; n < index && start >= 0; ++n) {
                            start = whole.indexOf(QLatin1Char('\n'), start);
                            start = start < 0 ? start : start + 1;
                        }
                        return start;
                    };
                    const qsizetype found = lineStart(line.index);
                    const qsizetype next = lineStart(line.index + 1);
                    if (found < 0 || next < 0 || !whole.mid(found).startsWith(target.left(20))) {
                        return false;
                    }
                    const QRect box = test::atspi::characterBox(text, characters(whole.left(found)) + 3);
                    const QRect below = test::atspi::characterBox(text, characters(whole.left(next)) + 3);
                    const QRect edge = text.extents();
                    const int pitch = below.top() - box.top();
                    if (box.width() <= 0 || edge.isEmpty() || pitch <= 0) {
                        return false;
                    }
                    at = QPoint(edge.left() + 25, box.top() + pitch / 2);
                    return true;
                };
                ASSERT_TRUE(readAfter(
                    placed, [] {}, [&] { test::clickAt(at, 3); }, { target }));
            }
            const Said said = rewriteWithTheColleaguesTone(at);
            held[line.index] = answer;
            // A line left unwritten is left as it was for the next one.
            if (!expectWritten(said, now, field.blockALine ? held.join(QLatin1Char('\n')) : document(held))) {
                held[line.index] = target;
            }
        }
    }
}

// FeatherPad copies a line holding U+00A0 with a plain space, while its
// field holds the no-break space: the two count as the same, and the rewrite
// of that line is written in its place.
TEST_F(RewriteInPlaceProgram, ALineHoldingANoBreakSpaceIsWrittenInPlace)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const QString spaced = QStringLiteral("Please send the report by\u00A0Friday.");
    QStringList content = lines;
    content[2] = spaced;
    QStringList writtenLines = lines;
    writtenLines[2] = answer;
    // Its accessibility places every character on one spot: the lines are
    // found on the screen.
    ASSERT_NO_FATAL_FAILURE(openNote(QStringLiteral("feather.txt"), document(content), QStringLiteral("featherpad")));
    const test::atspi::Node text = frontTextHolding(*editor, spaced);
    ASSERT_TRUE(text);
    ASSERT_NO_FATAL_FAILURE(holdClipboard(home.path(), users));
    QPoint to;
    ASSERT_TRUE(readAfter([] { return true; }, [&] { test::clickAt(onLine(0, 420)); }, [&] { to = dragLine(2); },
        { QStringLiteral("Please send the report by") }));
    const Said said = rewriteWithTheColleaguesTone(to);
    expectWritten(
        said, [&] { return text.text().value_or(QString()); }, document(writtenLines));
}

// The field-rewrite hotkey over a field holding U+00A0, whose answer holds
// one too: FeatherPad (whose copy gives a plain space for it) and the
// editable blocks of Chromium and Firefox. Once the field holds the answer,
// the run says it wrote it, with no note.
TEST_F(RewriteInPlaceProgram, TheFieldRewriteOverANoBreakSpaceIsSaidWrittenOnceTheFieldHoldsTheAnswer)
{
    const QString draft = QStringLiteral("Could you look at the draft by\u00A0Friday?");
    const QString rewritten = QStringLiteral("Could you review the draft by\u00A0Friday?");
    answerWith(QStringLiteral("Could you review"), QStringLiteral(" the draft by\u00A0Friday?"));
    ProgramFixture::startQelt({ QStringLiteral("热键注册：Alt+R 改写 ✅") });
    ASSERT_TRUE(test::atspi::connect());
    struct Field {
        const char* name;
        std::function<QProcess*()> start;
    };
    const Field fields[] = {
        { "FeatherPad",
            [&] {
                openNote(QStringLiteral("feather-draft.txt"), draft + QLatin1Char('\n'), QStringLiteral("featherpad"));
                return editor;
            } },
        { "Chromium's editable block",
            [&] { return startChromium(draft + QLatin1Char('\n'), WebField::editableBlock); } },
        { "Firefox's editable block",
            [&] { return startFirefox(draft + QLatin1Char('\n'), WebField::editableBlock); } },
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        std::printf("  %s\n", field.name);
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        QProcess* started = field.start();
        ASSERT_TRUE(started);
        const auto end = endedWithTheRound(started);
        const test::atspi::Node text = frontTextHolding(*started, draft);
        ASSERT_TRUE(text);
        ASSERT_NO_FATAL_FAILURE(holdClipboard(home.path(), users));
        // The keyboard in the field: a click on it, for the browsers (a
        // text view has it at its start).
        if (started != editor) {
            QRect last;
            ASSERT_TRUE(waitFor(
                [&] { return !(last = test::atspi::characterBox(text, int(draft.size()) - 1)).isEmpty(); }, 60000));
            test::clickAt(QPoint(last.right() + 20, last.center().y()));
            ASSERT_TRUE(waitFor([&] { return text.isFocused(); }, 30000));
        }
        const qsizetype logBefore = log().size();
        ASSERT_TRUE(pressUntilRewriteRequested()) << log().mid(logBefore).toStdString();
        const Said said = ended(logBefore, QStringLiteral("输入框改写"));
        std::printf("    written back: %s%s%s\n", qPrintable(said.path),
            said.note.isEmpty() ? "" : ", note: ", qPrintable(said.note));
        expectWritten(
            said, [&] { return text.text().value_or(QString()); }, rewritten);
    }
}

// A page's script that takes the selection away while the answer is awaited,
// leaving a caret at the line's start: nothing is written, where a paste
// would go in at the caret beside the line, the note says that the selection
// changed, and the answer waits on the clipboard as the note says. Chromium's
// text area and its editors with a <div> and a <p> a line; Firefox's text
// area as well.
// The answer comes only once the field shows the caret, however late
// anything runs. The field stays writable: a line triple-clicked and one
// dragged over next are each written in place.
TEST_F(RewriteInPlaceProgram, ASelectionTakenAwayWhileTheAnswerIsAwaitedWritesNothing)
{
    // The server answers on this thread, from the event loop the waits below
    // turn: the selection is taken away before the request is read on.
    std::function<void()> takeTheSelectionAway;
    server.setRequestStartedHook([&] {
        if (takeTheSelectionAway) {
            std::exchange(takeTheSelectionAway, nullptr)();
        }
    });
    const auto unhook = qScopeGuard([this] { server.setRequestStartedHook({}); });
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const QString content = document(lines);
    struct Field {
        const char* name;
        std::function<QProcess*()> start;
        bool blocks;
        bool takesTheWriteAtTheCaret;
    };
    const Field fields[] = {
        { "Chromium's text area", [&] { return startChromium(content, WebField::textArea); }, false, false },
        { "Chromium, a <div> a line", [&] { return startChromium(content, WebField::divALine); }, true, false },
        { "Chromium, a <p> a line", [&] { return startChromium(content, WebField::paragraphALine); }, true, false },
        { "Firefox's text area", [&] { return startFirefox(content, WebField::textArea); }, false, true },
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        std::printf("  %s\n", field.name);
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        QProcess* started = field.start();
        ASSERT_TRUE(started);
        const auto end = endedWithTheRound(started);
        const test::atspi::Node text = frontTextHolding(*started, line);
        ASSERT_TRUE(text);
        const auto now = [&] { return field.blocks ? blocksText(text.parent()) : text.text().value_or(QString()); };
        const auto lineAt = [&] { return int(text.text().value_or(QString()).indexOf(line)); };
        ASSERT_NO_FATAL_FAILURE(holdClipboard(home.path(), users));
        // From the line's first character to past its end, and a point on
        // the first line to take the selection away.
        QPoint from;
        QPoint to;
        QPoint away;
        const auto placed = [&] {
            const int at = lineAt();
            const QRect first = test::atspi::characterBox(text, at);
            const QRect last = test::atspi::characterBox(text, at + int(line.size()) - 1);
            const QRect top = field.blocks ? test::atspi::characterBox(text.parent().child(0), 3)
                                           : test::atspi::characterBox(text, 3);
            from = QPoint(first.left() + 1, first.center().y());
            to = QPoint(last.right() + 40, last.center().y());
            away = top.center();
            return at >= 0 && !first.isEmpty() && !last.isEmpty() && !top.isEmpty() && top.top() < first.top();
        };
        ASSERT_TRUE(readAfter(
            placed, [&] { test::clickAt(away); }, [&] { test::dragBetween(from, to); }, { line }));
        bool taken = false;
        // From the tone's click on: the request that follows is the one for
        // the answer.
        const auto armed = [&] {
            takeTheSelectionAway = [&] {
                test::atspi::placeCaret(text, lineAt());
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
                while (
                    !(taken = test::atspi::selectedText(text).isEmpty()) && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            };
        };
        const Said said = rewriteWithTheColleaguesTone(to, armed);
        EXPECT_TRUE(taken) << "the selection was never taken away";
        EXPECT_EQ(said.path.toStdString(), "failed") << said.note.toStdString();
        // Firefox, too busy to show its selection as the run began, is
        // written through accessibility, which it takes at the caret; that
        // write is taken out again, and the note says so.
        const bool noteTrue = said.note == QStringLiteral("选中的文字已经变了，没有写回；结果已复制")
            || (field.takesTheWriteAtTheCaret
                && said.note == QStringLiteral("应用没有按原样收下结果，没有写回，输入框里仍是原文；结果已复制"));
        EXPECT_TRUE(noteTrue) << said.note.toStdString();
        EXPECT_EQ(asRead(now()).toStdString(), asRead(content).toStdString());
        EXPECT_TRUE(waitFor([&] { return clipboard() == answer.toUtf8(); }, 10000)) << clipboard().toStdString();

        // The box of a character of a line, found by its text.
        const auto box = [&](int row, int column) {
            if (field.blocks) {
                return test::atspi::characterBox(text.parent().child(row), column);
            }
            const int at = int(text.text().value_or(QString()).indexOf(lines.at(row)));
            return at < 0 ? QRect() : test::atspi::characterBox(text, at + column);
        };
        QStringList held = lines;
        const auto expected = [&] { return field.blocks ? held.join(QLatin1Char('\n')) : document(held); };
        ASSERT_NO_FATAL_FAILURE(holdClipboard(home.path(), users));
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        QPoint word;
        const auto inTheFourth = [&] {
            const QRect inside = box(3, 3);
            word = inside.center();
            return !inside.isEmpty();
        };
        ASSERT_TRUE(readAfter(
            inTheFourth, [] {}, [&] { test::clickAt(word, 3); }, { lines.at(3) }));
        held[3] = answer;
        expectWritten(rewriteWithTheColleaguesTone(word), now, expected());
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        const auto overTheSecond = [&] {
            const QRect start = box(1, 0);
            const QRect last = box(1, int(lines.at(1).size()) - 1);
            const QRect top = box(0, 3);
            from = QPoint(start.left() + 1, start.center().y());
            to = QPoint(last.right() + 40, last.center().y());
            away = top.center();
            return !start.isEmpty() && !last.isEmpty() && !top.isEmpty() && top.top() < start.top();
        };
        ASSERT_TRUE(readAfter(
            overTheSecond, [&] { test::clickAt(away); }, [&] { test::dragBetween(from, to); }, { lines.at(1) }));
        held[1] = answer;
        expectWritten(rewriteWithTheColleaguesTone(to), now, expected());
    }
}

// Chromium selects a triple-clicked line of a web editor that holds a block a
// line (a <div> or a <p> each) on to the start of the next block: the answer
// goes in place of the line alone, and the next line, or the empty line after
// it, stays where it was. Firefox selects the line alone, and is written in
// the same way.
TEST_F(RewriteInPlaceProgram, ATripleClickedLineOfAWebEditorWithABlockALineKeepsTheLinesAfterIt)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const QString second = QStringLiteral("Please check the figures again.");
    const QStringList content = { QStringLiteral("The first line stays."), line,
        QStringLiteral("The third line stays."), second, QString(), QStringLiteral("The last line stays.") };
    for (const BlockEditor& browser : blockEditors(content)) {
        SCOPED_TRACE(browser.name);
        std::printf("  %s\n", browser.name);
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        QProcess* started = browser.start();
        ASSERT_TRUE(started);
        const auto end = endedWithTheRound(started);
        const test::atspi::Node first = frontTextHolding(*started, content.first());
        ASSERT_TRUE(first);
        const test::atspi::Node blocks = first.parent();
        ASSERT_NO_FATAL_FAILURE(holdClipboard(home.path(), users));
        QStringList expected = content;
        // The line followed by another, then the line followed by an empty
        // one.
        ASSERT_NO_FATAL_FAILURE(rewriteTripleClickedRows(blocks, content, { 1, 3 }, expected));
    }
}

// A triple-clicked line of a web editor with a block a line that ends in a
// character beyond the basic plane (an emoji, a joined one, a CJK character of
// the supplementary planes), followed by a line, by an empty line, or the last
// one: Chromium cannot tell where such a selection ends, and selects the line
// on to the start of the next block. The answer goes in place of the line
// alone, with the line after it where it was; then a line is dragged over
// backwards, from the next line's start, in the same editor, which stays
// writable. Firefox's editor is written in the same way.
TEST_F(RewriteInPlaceProgram, ALineEndingInACharacterBeyondTheBasicPlaneIsWrittenInPlaceInAWebEditor)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const QStringList content = { QStringLiteral("The first line stays."),
        QStringLiteral("Please send the report by Friday \U0001F44D"), QStringLiteral("The third line stays."),
        QStringLiteral("Please send the family photo \U0001F468\u200D\U0001F469\u200D\U0001F467"), QString(),
        QStringLiteral("Please send the seal \U0002A6A5"), QStringLiteral("Drag back over this line."),
        QStringLiteral("The eighth line stays."), QStringLiteral("Please send the party plan \U0001F389") };
    for (const BlockEditor& browser : blockEditors(content)) {
        SCOPED_TRACE(browser.name);
        std::printf("  %s\n", browser.name);
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        QProcess* started = browser.start();
        ASSERT_TRUE(started);
        const auto end = endedWithTheRound(started);
        const test::atspi::Node first = frontTextHolding(*started, content.first());
        ASSERT_TRUE(first);
        const test::atspi::Node blocks = first.parent();
        ASSERT_NO_FATAL_FAILURE(holdClipboard(home.path(), users));
        QStringList expected = content;
        // Followed by a line, by an empty line, by a line, and the last one.
        ASSERT_NO_FATAL_FAILURE(rewriteTripleClickedRows(blocks, content, { 1, 3, 5, 8 }, expected));
        // From the left edge of the next line back to the left edge of the
        // line, and a point on the first line to take the selection away.
        const int row = 6;
        QPoint from;
        QPoint to;
        QPoint away;
        const auto placed = [&] {
            const QRect next = test::atspi::characterBox(blocks.child(row + 1), 0);
            const QRect start = test::atspi::characterBox(blocks.child(row), 0);
            const QRect top = test::atspi::characterBox(blocks.child(0), 3);
            from = QPoint(blocks.child(row + 1).extents().left() + 2, next.center().y());
            to = QPoint(blocks.child(row).extents().left() + 2, start.center().y());
            away = top.center();
            return !next.isEmpty() && !start.isEmpty() && !top.isEmpty();
        };
        const auto takesTheBreak = [&](const QString& record) {
            return record.contains(QStringLiteral("选区内容 : ") + content.at(row))
                && primarySelection().endsWith(QLatin1Char('\n'));
        };
        ASSERT_TRUE(readAfter(
            placed, [&] { test::clickAt(away); }, [&] { test::dragBetween(from, to); }, takesTheBreak));
        const Said said = rewriteWithTheColleaguesTone(to);
        expected[row] = answer;
        expectWritten(
            said, [&] { return blocksText(blocks); }, expected.join(QLatin1Char('\n')));
    }
}

// Lines typed into an empty editable block: Chromium keeps the first one as
// the block's own text, beside a <div> for each line after it, and selects
// it, triple-clicked, on to the start of the next line's <div>, while it
// shows the line alone (or, where it ends in an emoji, no selection at all).
// The answer goes in place of the first line alone, the lines after it
// where they were; then the next line triple-clicked (ending in an emoji
// too, where the first one does), and the first one dragged over, are
// written in the same editor. Firefox's editor is written in the same way.
TEST_F(RewriteInPlaceProgram, TheFirstLineTypedIntoAWebEditorIsWrittenInPlace)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    struct Round {
        const char* name;
        bool chromium;
        // The first two lines.
        QString first;
        QString second;
        // The first line is dragged over after the two are written.
        bool dragged;
    };
    const QString stays = QStringLiteral("The second line stays.");
    const QString party = QStringLiteral("Party at noon on Friday \U0001F389");
    const QString thumbs = QStringLiteral("The second line ends well \U0001F44D");
    const Round rounds[] = {
        { "Chromium", true, line, stays, true },
        { "Chromium, the lines ending in an emoji", true, party, thumbs, false },
        { "Firefox", false, line, stays, true },
        { "Firefox, the lines ending in an emoji", false, party, thumbs, false },
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        std::printf("  %s\n", round.name);
        const QStringList content = { round.first, round.second, QString(), QStringLiteral("The last line stays.") };
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        QProcess* started = round.chromium ? startChromium(document(content), WebField::typedLines)
                                           : startFirefox(document(content), WebField::typedLines);
        ASSERT_TRUE(started);
        const auto end = endedWithTheRound(started);
        const test::atspi::Node second = frontTextHolding(*started, content.at(1));
        ASSERT_TRUE(second);
        const test::atspi::Node field = second.parent();
        // The editor's lines as the user reads them: its own text, then its
        // blocks' (Chromium gives its own text a node of its own as well).
        const auto held = [&] {
            QString own = field.text().value_or(QString());
            own.remove(QChar(0xFFFC));
            QStringList read = { asRead(own) };
            for (const test::atspi::Node& block : field.children()) {
                if (block.role() != ATSPI_ROLE_STATIC) {
                    read << asRead(block.text().value_or(QString()));
                }
            }
            return read.join(QLatin1Char('\n'));
        };
        // The box of a character of the editor's own text, and of its first
        // block's (the second line's).
        const auto ownBox = [&](int column) { return test::atspi::characterBox(field, column); };
        const auto secondBox = [&](int column) {
            for (const test::atspi::Node& block : field.children()) {
                if (block.role() != ATSPI_ROLE_STATIC) {
                    return test::atspi::characterBox(block, column);
                }
            }
            return QRect();
        };
        ASSERT_NO_FATAL_FAILURE(holdClipboard(home.path(), users));
        QStringList expected = content;
        const auto written = [&](int row, const QString& now) {
            expected[row] = now;
            return expected.join(QLatin1Char('\n'));
        };

        // The first line triple-clicked.
        answerWith(QStringLiteral("Kindly send me"), QStringLiteral(" the report by Friday."));
        QPoint word;
        const auto inTheFirst = [&] {
            const QRect box = ownBox(3);
            word = box.center();
            return !box.isEmpty();
        };
        ASSERT_TRUE(readAfter(
            inTheFirst, [] {}, [&] { test::clickAt(word, 3); }, { round.first }));
        expectWritten(rewriteWithTheColleaguesTone(word), held, written(0, answer));

        // The second line triple-clicked.
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        answerWith(QStringLiteral("Kindly check"), QStringLiteral(" the second line."));
        const auto inTheSecond = [&] {
            const QRect box = secondBox(3);
            word = box.center();
            return !box.isEmpty();
        };
        ASSERT_TRUE(readAfter(
            inTheSecond, [] {}, [&] { test::clickAt(word, 3); }, { content.at(1) }));
        expectWritten(
            rewriteWithTheColleaguesTone(word), held, written(1, QStringLiteral("Kindly check the second line.")));
        if (!round.dragged) {
            continue;
        }

        // The first line dragged over, from its start to past its end, and
        // a point on the second line to take the selection away.
        ASSERT_NO_FATAL_FAILURE(closeOverlay());
        answerWith(QStringLiteral("Kindly read"), QStringLiteral(" the first line."));
        QPoint from;
        QPoint to;
        QPoint away;
        const auto overTheFirst = [&] {
            const QRect first = ownBox(0);
            const QRect last = ownBox(int(answer.size()) - 1);
            const QRect other = secondBox(3);
            from = QPoint(first.left() + 1, first.center().y());
            to = QPoint(last.right() + 40, last.center().y());
            away = other.center();
            return !first.isEmpty() && !last.isEmpty() && !other.isEmpty();
        };
        ASSERT_TRUE(readAfter(
            overTheFirst, [&] { test::clickAt(away); }, [&] { test::dragBetween(from, to); }, { answer }));
        expectWritten(
            rewriteWithTheColleaguesTone(to), held, written(0, QStringLiteral("Kindly read the first line.")));
    }
}

namespace
{

// The table of the write-back: every form of a selection it promises to write
// back, in every field the program tests drive. Each field's application is
// started once, on one document that holds all of its forms, and each cell
// makes its form there, rewrites it with the colleague's tone and checks the
// field's whole text, the run's way of writing and note, and the user's
// clipboard; the next cell goes on in the document as the last one left it.

// The forms of a selection, in the order the cells make them.
enum class Form {
    lineDragged,
    tripleClickedLine,
    lineBetweenEmptyLines,
    twoLines,
    threeLines,
    paragraphsWithEmptyOnesBetween,
    dragToTheNextLineStart,
    noBreakSpace,
    tab,
    twoSpaces,
    spacesAtEitherEnd,
    crLf,
    emoji,
    joinedEmoji,
    lineBelowAnEmoji,
    lineEndingInAnEmoji,
    tripleClickedLineEndingInAnEmoji,
    tripleClickedLineEndingInACjkCharacter,
    dragBackFromTheNextLineStart,
    lastLine,
};

// How a cell's selection is made.
enum class Gesture {
    // From the left edge of the first line, where a press puts the caret
    // before its first character, to past the end of the last one.
    drag,
    // Three clicks in the line's first word.
    tripleClick,
    // From the left edge of the line to the left edge of the next one: the
    // selection takes the line break.
    dragToTheNextLineStart,
    // The same made backwards, from the left edge of the next line.
    dragBackFromTheNextLineStart,
};

struct FormCase {
    Form form;
    const char* name;
    Gesture gesture;
    // The lines it selects, one after the other in the document.
    QStringList lines;
};

// The line whose line break is CR LF in the documents of the text editors.
const QString crLfLine = QStringLiteral("Reply to the client today.");

// The cells of a field, in the order they run.
const FormCase forms[] = {
    { Form::lineDragged, "a line dragged", Gesture::drag, { QStringLiteral("Please send the report by Friday.") } },
    { Form::tripleClickedLine, "a triple-clicked line", Gesture::tripleClick,
        { QStringLiteral("Could you check the figures again?") } },
    { Form::lineBetweenEmptyLines, "a line between empty lines", Gesture::tripleClick,
        { QStringLiteral("The meeting moves to Thursday.") } },
    { Form::twoLines, "two lines", Gesture::drag,
        { QStringLiteral("First of two lines to merge."), QStringLiteral("Second of two lines to merge.") } },
    { Form::threeLines, "three lines", Gesture::drag,
        { QStringLiteral("Three lines start here."), QStringLiteral("The middle one follows."),
            QStringLiteral("And the third ends it.") } },
    { Form::paragraphsWithEmptyOnesBetween, "paragraphs with empty ones between", Gesture::drag,
        { QStringLiteral("Before the gaps."), QString(), QStringLiteral("Between the gaps."), QString(),
            QStringLiteral("After the gaps.") } },
    { Form::dragToTheNextLineStart, "a drag to the next line's start", Gesture::dragToTheNextLineStart,
        { QStringLiteral("Drag this line to the next start.") } },
    { Form::noBreakSpace, "U+00A0", Gesture::drag, { QStringLiteral("Pay the invoice by\u00A0Monday.") } },
    { Form::tab, "a tab", Gesture::drag, { QStringLiteral("Item\tdue on Tuesday.") } },
    { Form::twoSpaces, "two spaces", Gesture::drag, { QStringLiteral("Two  spaces sit in this line.") } },
    { Form::spacesAtEitherEnd, "spaces at either end", Gesture::drag,
        { QStringLiteral("   Spaces pad this line.   ") } },
    // Triple-clicked: the line break the read sets aside is CR LF where the
    // editor holds it so (gedit; Kate, KWrite, mousepad and FeatherPad hold
    // the line break they read as LF).
    { Form::crLf, "CR LF", Gesture::tripleClick, { crLfLine } },
    { Form::emoji, "an emoji", Gesture::drag, { QStringLiteral("Lunch 🍕 is on me today.") } },
    { Form::joinedEmoji, "a joined emoji", Gesture::drag, { QStringLiteral("The coder 👩\u200D💻 fixed the bug.") } },
    // Before the line above it, which ends in the emoji it is below.
    { Form::lineBelowAnEmoji, "a line below an emoji", Gesture::drag,
        { QStringLiteral("Review the notes below the rocket.") } },
    { Form::lineEndingInAnEmoji, "a line ending in an emoji", Gesture::drag,
        { QStringLiteral("We shipped the release 🚀") } },
    // Followed by an empty line, and by a line. Chromium cannot tell where a
    // selection that ends just after a character beyond the basic plane is.
    { Form::tripleClickedLineEndingInAnEmoji, "a triple-clicked line ending in an emoji", Gesture::tripleClick,
        { QStringLiteral("Party at noon on Friday 🎉") } },
    { Form::tripleClickedLineEndingInACjkCharacter, "a triple-clicked line ending in 𪚥", Gesture::tripleClick,
        { QStringLiteral("The seal on the letter reads 𪚥") } },
    { Form::dragBackFromTheNextLineStart, "a drag back from the next line's start",
        Gesture::dragBackFromTheNextLineStart, { QStringLiteral("Drag back to this line from the next.") } },
    { Form::lastLine, "the field's last line", Gesture::tripleClick, { QStringLiteral("The last line of the note.") } },
};

// The document every field holds: a first line no cell selects (a click
// there takes a selection away), then the lines of the forms.
const QStringList tableDocument = {
    QStringLiteral("Dear team, a few notes below."),
    QStringLiteral("Please send the report by Friday."),
    QStringLiteral("Could you check the figures again?"),
    QString(),
    QStringLiteral("The meeting moves to Thursday."),
    QString(),
    QStringLiteral("First of two lines to merge."),
    QStringLiteral("Second of two lines to merge."),
    QStringLiteral("Three lines start here."),
    QStringLiteral("The middle one follows."),
    QStringLiteral("And the third ends it."),
    QStringLiteral("Before the gaps."),
    QString(),
    QStringLiteral("Between the gaps."),
    QString(),
    QStringLiteral("After the gaps."),
    QStringLiteral("Drag this line to the next start."),
    QStringLiteral("Pay the invoice by\u00A0Monday."),
    QStringLiteral("Item\tdue on Tuesday."),
    QStringLiteral("Two  spaces sit in this line."),
    QStringLiteral("   Spaces pad this line.   "),
    crLfLine,
    QStringLiteral("Lunch 🍕 is on me today."),
    QStringLiteral("The coder 👩\u200D💻 fixed the bug."),
    QStringLiteral("We shipped the release 🚀"),
    QStringLiteral("Review the notes below the rocket."),
    QStringLiteral("Party at noon on Friday 🎉"),
    QString(),
    QStringLiteral("The seal on the letter reads 𪚥"),
    QStringLiteral("Drag back to this line from the next."),
    QStringLiteral("The last line of the note."),
};

// The applications, and the field of each the table drives.
enum class Application {
    kate,
    kwrite,
    mousepad,
    gedit,
    featherPad,
    writer,
    chromiumTextArea,
    firefoxTextArea,
    chromiumDivALine,
    firefoxDivALine,
};

struct TableField {
    // The name of the field's test.
    const char* id;
    const char* name;
    Application application;
    // The forms the application cannot make, said why where the table lists
    // them.
    QList<Form> leftOut;
    // The forms whose answer is shown only, the field left as it was: a
    // write into several blocks of a web editor could not be checked.
    QList<Form> shownOnly;
    // How many more lines the document holds after the table's, below the
    // screen: a long document.
    int linesAfter = 0;
};

// The selections over two or more blocks of a web editor with a <div> a line.
const QList<Form> overBlocks = { Form::twoLines, Form::threeLines, Form::paragraphsWithEmptyOnesBetween };

// Every other cell expects the answer written in place of what was read, the
// white space the read set aside where it was (a triple-clicked line's line
// break, the one a drag to the next line's start takes, spaces at either
// end); over paragraphs of Writer, they are replaced whole.
const TableField tableFields[] = {
    { "Kate", "Kate", Application::kate, {}, {} },
    { "KWrite", "KWrite", Application::kwrite, {}, {} },
    { "mousepad", "mousepad", Application::mousepad, {}, {} },
    { "gedit", "gedit", Application::gedit, {}, {} },
    { "FeatherPad", "FeatherPad", Application::featherPad, {}, {} },
    // A paragraph holds no line break: Writer makes a text's CR LF the end
    // of a paragraph.
    { "Writer", "Writer", Application::writer, { Form::crLf }, {} },
    // A page's field holds its line breaks as LF alone, whatever it was
    // given: no CR LF, in the text areas as in the editors.
    { "ChromiumTextArea", "Chromium's text area", Application::chromiumTextArea, { Form::crLf }, {} },
    { "FirefoxTextArea", "Firefox's text area", Application::firefoxTextArea, { Form::crLf }, {} },
    { "ChromiumDivALine", "Chromium's editor with a <div> a line", Application::chromiumDivALine, { Form::crLf },
        overBlocks },
    { "FirefoxDivALine", "Firefox's editor with a <div> a line", Application::firefoxDivALine, { Form::crLf },
        overBlocks },
    // Its last line is not the table's: a long tail follows it.
    { "ChromiumDivALineLongDocument", "Chromium's editor with a <div> a line, a long document",
        Application::chromiumDivALine, { Form::crLf, Form::lastLine }, overBlocks, 400 },
};

// A field as the test's list names it: its test's name, which ctest's names
// carry too.
void PrintTo(const TableField& field, std::ostream* out)
{
    *out << field.id;
}

// A field's text as the table compares it: without the marks accessibility
// adds (U+FEFF after an emoji, U+FFFC), and a no-break space as a space (a
// copy gives it so, and a web page's editor may hold one it is given as a
// plain one). Nothing else: white space at its ends and CR LF are the field's.
QString asHeld(QString text)
{
    text.remove(QChar(0xFEFF));
    text.remove(QChar(0xFFFC));
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text;
}

// Where the character at `index` of asHeld(text) is in `text`.
qsizetype indexIn(const QString& text, qsizetype index)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QChar(0xFEFF) || text.at(i) == QChar(0xFFFC)) {
            continue;
        }
        if (index-- == 0) {
            return i;
        }
    }
    return text.size();
}

// White space, line breaks and tabs made visible, for a cell's report.
QString visible(QString text)
{
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text;
}

// Where `now` parts from `expected`: the lines from the first that differs.
QString difference(const QString& now, const QString& expected)
{
    const QStringList nowLines = now.split(QLatin1Char('\n'));
    const QStringList expectedLines = expected.split(QLatin1Char('\n'));
    qsizetype first = 0;
    while (first < nowLines.size() && first < expectedLines.size() && nowLines.at(first) == expectedLines.at(first)) {
        ++first;
    }
    const auto from = [first](const QStringList& of) { return visible(of.mid(first, 3).join(QLatin1Char('\n'))); };
    return QStringLiteral("from line %1 the field holds \"%2\" where \"%3\" was expected")
        .arg(first)
        .arg(from(nowLines), from(expectedLines));
}

// The paragraph's text as a text:p of an OpenDocument holds it: a tab as
// <text:tab/>, and spaces that the format would fold (two or more, or at
// either end) as <text:s/>.
QString odfParagraph(const QString& text)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\t'), QStringLiteral("<text:tab/>"));
    static const QRegularExpression folded(QStringLiteral("^ +| {2,}| +$"));
    QString paragraph;
    qsizetype from = 0;
    for (auto it = folded.globalMatch(escaped); it.hasNext();) {
        const auto spaces = it.next();
        paragraph += escaped.mid(from, spaces.capturedStart() - from)
            + QStringLiteral("<text:s text:c=\"%1\"/>").arg(spaces.capturedLength());
        from = spaces.capturedEnd();
    }
    return paragraph + escaped.mid(from);
}

class RewriteInPlaceTableProgram : public RewriteInPlaceProgram, public ::testing::WithParamInterface<TableField>
{
protected:
    RewriteInPlaceTableProgram()
        : RewriteInPlaceProgram({ QStringLiteral("kate"), QStringLiteral("kwrite"), QStringLiteral("mousepad"),
            QStringLiteral("gedit"), QStringLiteral("featherpad"), QStringLiteral("soffice"),
            QStringLiteral("chromium"), QStringLiteral("firefox-esr") })
    {
    }

    // Where a cell's gestures go.
    struct Places {
        // The left edge of the selection's first line, and past the end of
        // its last one.
        QPoint start;
        QPoint end;
        // The left edge of the line after the first one.
        QPoint nextStart;
        // Inside the first line's first word.
        QPoint word;
        // On the document's first line, which no cell selects.
        QPoint away;
    };

    // The window in front over the whole screen, once it is: every line of
    // the document shows.
    void fillTheScreen()
    {
        const QString window = test::xdotool({ QStringLiteral("getactivewindow") }).trimmed();
        test::xdotool({ QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0") });
        test::xdotool({ QStringLiteral("windowsize"), window, QStringLiteral("1280"), QStringLiteral("760") });
        EXPECT_TRUE(waitFor([&] { return test::describeWindow(window).area.height() >= 700; }))
            << "the window never filled the screen";
    }
};

} // namespace

// Each field's cells in the order of `forms`: a cell left out where the
// application cannot make its form (`leftOut`, said why above), and shown
// only where a write could not be checked (`shownOnly`). The keyboard makes
// no selection: every form is made with the pointer, as a user makes it.
TEST_P(RewriteInPlaceTableProgram, EveryFormOfASelectionIsWrittenBackAsItWasRead)
{
    const TableField& field = GetParam();
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    QElapsedTimer took;
    took.start();

    // The document as each application opens it: a text editor's file
    // without a line break after its last line (which would be an empty
    // line of its own), CR LF after one line; a page's field; Writer's
    // paragraphs.
    QString file;
    for (qsizetype i = 0; i < tableDocument.size(); ++i) {
        file += tableDocument.at(i);
        if (i + 1 < tableDocument.size()) {
            file += tableDocument.at(i) == crLfLine ? QStringLiteral("\r\n") : QStringLiteral("\n");
        }
    }
    QString page = tableDocument.join(QLatin1Char('\n')) + QLatin1Char('\n');
    for (int i = 1; i <= field.linesAfter; ++i) {
        page += QStringLiteral("Line %1 of the long tail.\n").arg(i);
    }
    const QString& firstLine = tableDocument.first();

    QProcess* started = nullptr;
    test::atspi::Node text;
    // The field's blocks, for the fields made of blocks (Writer's paragraphs,
    // a web editor's <div>s); null for the fields of one text.
    test::atspi::Node blocks;
    const auto endWriterWithTheTest = qScopeGuard([&] {
        if (field.application == Application::writer) {
            endWriter();
        }
    });
    switch (field.application) {
    case Application::kate:
        started = startKate(file);
        break;
    case Application::kwrite:
        started = startKate(file, QStringLiteral("kwrite"));
        break;
    case Application::mousepad:
        ASSERT_NO_FATAL_FAILURE(openNote(QStringLiteral("table.txt"), file));
        started = editor;
        break;
    case Application::gedit:
        ASSERT_NO_FATAL_FAILURE(openNote(QStringLiteral("table.txt"), file, QStringLiteral("gedit")));
        started = editor;
        break;
    case Application::featherPad:
        ASSERT_NO_FATAL_FAILURE(openNote(QStringLiteral("table.txt"), file, QStringLiteral("featherpad")));
        started = editor;
        break;
    case Application::writer: {
        QStringList paragraphs;
        for (const QString& paragraph : tableDocument) {
            paragraphs << odfParagraph(paragraph);
        }
        // Small enough for every paragraph of the table's document to show.
        ASSERT_TRUE(startWriter(paragraphs, firstLine, text, false, 80));
        blocks = text.parent();
        break;
    }
    case Application::chromiumTextArea:
        started = startChromium(page, WebField::textArea);
        break;
    case Application::firefoxTextArea:
        started = startFirefox(page, WebField::textArea);
        break;
    case Application::chromiumDivALine:
        started = startChromium(page, WebField::divALine);
        break;
    case Application::firefoxDivALine:
        started = startFirefox(page, WebField::divALine);
        break;
    }
    if (field.application != Application::writer) {
        ASSERT_TRUE(started);
        text = frontTextHolding(*started, firstLine);
        ASSERT_TRUE(text);
        if (field.application == Application::chromiumDivALine || field.application == Application::firefoxDivALine) {
            blocks = text.parent();
        }
    }
    // FeatherPad's lines were found on the screen where it showed them, in
    // a window tall enough for them.
    const bool onTheScreen = field.application == Application::featherPad;
    if (!onTheScreen) {
        fillTheScreen();
    }

    // The field's text as it holds it now: a field of blocks, its blocks'
    // texts with a line break between two.
    const auto blockText = [](const test::atspi::Node& block) {
        QString held = block.text().value_or(QString());
        if (held.endsWith(QLatin1Char('\n'))) {
            held.chop(1);
        }
        return held;
    };
    const auto fieldText = [&] {
        if (!blocks) {
            return text.text().value_or(QString());
        }
        QStringList texts;
        for (const test::atspi::Node& block : blocks.children()) {
            texts << blockText(block);
        }
        return texts.join(QLatin1Char('\n'));
    };
    ASSERT_TRUE(waitFor([&] { return asHeld(fieldText()).contains(asHeld(tableDocument.last())); }))
        << visible(fieldText()).toStdString();
    std::printf("  %s holds: %s\n", field.name, qPrintable(visible(fieldText())));

    // The box of the character at `column` of line `row` of the field's text
    // as asHeld reads it, where the application says it is: its offsets
    // count an emoji as one, unless its count of the text says that it
    // counts UTF-16 units.
    // A block may come to hold several lines (an undo in a web editor puts
    // back what it took as it likes): the line is looked for in them.
    const auto box = [&](int row, qsizetype column) {
        const QList<test::atspi::Node> texts = blocks ? blocks.children() : QList { text };
        test::atspi::Node node;
        QString raw;
        qsizetype index = column;
        for (const test::atspi::Node& each : texts) {
            raw = blocks ? blockText(each) : each.text().value_or(QString());
            const QStringList rows = asHeld(raw).split(QLatin1Char('\n'));
            if (row < rows.size()) {
                node = each;
                for (int above = 0; above < row; ++above) {
                    index += rows.at(above).size() + 1;
                }
                break;
            }
            row -= int(rows.size());
        }
        if (!node) {
            return QRect();
        }
        const qsizetype at = indexIn(raw, index);
        const bool unitsCounted = test::atspi::characterCount(node) == raw.size();
        return test::atspi::characterBox(node, int(unitsCounted ? at : raw.left(at).toUcs4().size()));
    };
    // Kate's and KWrite's boxes have no height and stand a border's width
    // to the side: their lines are told by their tops, and a line's start
    // by the text's own left edge.
    const auto placesOf
        = [&](Gesture gesture, qsizetype from, qsizetype coreFrom, qsizetype coreTo) -> std::optional<Places> {
        const QString held = asHeld(fieldText());
        const auto rowOf = [&held](qsizetype index) { return int(held.left(index).count(QLatin1Char('\n'))); };
        const auto columnOf
            = [&held](qsizetype index) { return index - (held.lastIndexOf(QLatin1Char('\n'), index - 1) + 1); };
        // The last character whole: an emoji's first half.
        qsizetype last = coreTo - 1;
        if (last > 0 && held.at(last).isLowSurrogate()) {
            --last;
        }
        const int row = rowOf(from);
        const int lastRow = rowOf(last);
        if (onTheScreen) {
            return Places { onLine(row, 1), onLine(lastRow, 420), onLine(row + 1, 1), onLine(row, 25), onLine(0, 420) };
        }
        // The boxes the gesture needs (a line after the selected one may be
        // empty, or there may be none).
        const QRect top = box(0, 0);
        const QRect second = box(1, 0);
        const QRect first = box(row, 0);
        const QRect end = box(lastRow, columnOf(last));
        const bool toTheNext
            = gesture == Gesture::dragToTheNextLineStart || gesture == Gesture::dragBackFromTheNextLineStart;
        const QRect next = toTheNext ? box(row + 1, 0) : first;
        const QRect word = gesture == Gesture::tripleClick ? box(row, columnOf(coreFrom) + 3) : first;
        const QRect away = box(0, 3);
        const int pitch = second.top() - top.top();
        const QRect edge = blocks ? blocks.extents() : text.extents();
        for (const QRect& seen : { top, second, first, end, next, word, away }) {
            if (seen.width() <= 0) {
                return std::nullopt;
            }
        }
        if (pitch <= 0 || edge.isEmpty()) {
            return std::nullopt;
        }
        const auto middle
            = [pitch](const QRect& of) { return of.height() > 1 ? of.center().y() : of.top() + pitch / 2; };
        const auto left = [&](const QRect& of) { return of.height() > 1 ? of.left() + 1 : edge.left() + 2; };
        return Places { QPoint(left(first), middle(first)), QPoint(end.right() + 40, middle(end)),
            QPoint(left(next), middle(next)), QPoint(word.center().x(), middle(word)),
            QPoint(away.center().x(), middle(away)) };
    };

    int cells = 0;
    int asExpected = 0;
    for (const FormCase& form : forms) {
        if (field.leftOut.contains(form.form)) {
            continue;
        }
        const QString cell = QStringLiteral("%1 × %2").arg(QString::fromUtf8(field.name), QString::fromUtf8(form.name));
        SCOPED_TRACE(cell.toStdString());
        ++cells;
        std::printf("  %s\n", qPrintable(cell));
        closeOverlay();
        holdClipboard(home.path(), users);
        const QString answer = QStringLiteral("Kindly handle point %1 by Friday.").arg(cells);
        answerWith(QStringLiteral("Kindly handle"), QStringLiteral(" point %1 by Friday.").arg(cells));
        QStringList faults;
        const auto report = [&] {
            for (const QString& fault : faults) {
                ADD_FAILURE() << cell.toStdString() << ": " << fault.toStdString();
            }
            if (faults.isEmpty()) {
                ++asExpected;
            }
        };

        // What the cell selects in the field as it is now, and of that what
        // the read keeps: without the white space at its ends.
        const QString before = asHeld(fieldText());
        const QString span = asHeld(form.lines.join(QLatin1Char('\n')));
        const qsizetype from = before.indexOf(span);
        if (from < 0) {
            faults << QStringLiteral("its lines are not in the field, which holds \"%1\"").arg(visible(before));
            std::printf("  %s: FAILED: %s\n", qPrintable(cell), qPrintable(faults.join(QStringLiteral("; "))));
            report();
            continue;
        }
        const QString core = span.trimmed();
        const qsizetype coreFrom = from + span.indexOf(core);
        const qsizetype coreTo = coreFrom + core.size();

        Places places;
        const auto placed = [&] {
            const std::optional<Places> now = placesOf(form.gesture, from, coreFrom, coreTo);
            if (now) {
                places = *now;
            }
            return now.has_value();
        };
        QPoint gestureEnd;
        std::function<void()> clear = [&] { test::clickAt(places.away); };
        std::function<void()> select;
        switch (form.gesture) {
        case Gesture::drag:
            select = [&] {
                test::dragBetween(places.start, places.end);
                gestureEnd = places.end;
            };
            break;
        case Gesture::tripleClick:
            // A click elsewhere just before would count as one of the three
            // (GTK counts it so), and none is needed: a triple-click takes
            // whatever was selected away.
            clear = [] {};
            select = [&] {
                test::clickAt(places.word, 3);
                gestureEnd = places.word;
            };
            break;
        case Gesture::dragToTheNextLineStart:
            select = [&] {
                test::dragBetween(places.start, places.nextStart);
                gestureEnd = places.nextStart;
            };
            break;
        case Gesture::dragBackFromTheNextLineStart:
            select = [&] {
                test::dragBetween(places.nextStart, places.start);
                gestureEnd = places.start;
            };
            break;
        }
        // Read once qelt's record holds each of its lines; a drag to the
        // next line's start once the application's selection holds the
        // line break.
        const auto read = [&](const QString& record) {
            QString seen = asHeld(record);
            seen.remove(QLatin1Char('\r'));
            return seen.contains(QStringLiteral("选区内容 : "))
                && std::all_of(form.lines.begin(), form.lines.end(),
                    [&seen](const QString& line) { return seen.contains(asHeld(line).trimmed()); })
                && ((form.gesture != Gesture::dragToTheNextLineStart
                        && form.gesture != Gesture::dragBackFromTheNextLineStart)
                    || primarySelection().endsWith(QLatin1Char('\n')));
        };
        if (!readAfter(placed, clear, select, read)) {
            faults << QStringLiteral("qelt never read the selection");
            std::printf("  %s: FAILED: %s\n", qPrintable(cell), qPrintable(faults.join(QStringLiteral("; "))));
            report();
            continue;
        }
        const Said said = rewriteWithTheColleaguesTone(gestureEnd);

        const bool shownOnly = field.shownOnly.contains(form.form);
        const QString expected = shownOnly ? before : before.left(coreFrom) + answer + before.mid(coreTo);
        if (shownOnly) {
            if (said.path != QStringLiteral("displayOnly")) {
                faults << QStringLiteral("said %1 where displayOnly was expected").arg(said.path);
            }
        } else {
            if (said.path != QStringLiteral("ax") && said.path != QStringLiteral("paste")) {
                faults << QStringLiteral("said %1").arg(said.path.isEmpty() ? QStringLiteral("nothing") : said.path);
            }
            if (!said.note.isEmpty()) {
                faults << QStringLiteral("noted \"%1\"").arg(said.note);
            }
        }
        // A field written to may show the write a moment after the run
        // ends; one the run did not write to holds what it holds.
        const bool wrote = said.path == QStringLiteral("ax") || said.path == QStringLiteral("paste");
        if (!waitFor([&] { return asHeld(fieldText()) == expected; }, wrote ? 10000 : 1000)) {
            faults << difference(asHeld(fieldText()), expected);
        }
        if (const QByteArray now = clipboard(); now != users) {
            faults << QStringLiteral("the clipboard holds \"%1\"").arg(visible(QString::fromUtf8(now)));
        }
        if (faults.isEmpty()) {
            std::printf(
                "  %s: %s (%s)\n", qPrintable(cell), shownOnly ? "shown only" : "written", qPrintable(said.path));
        } else {
            std::printf("  %s: FAILED: %s\n", qPrintable(cell), qPrintable(faults.join(QStringLiteral("; "))));
        }
        report();
        // A field left otherwise than the cell expects, and otherwise than
        // it was, is undone to how it was before the cell: a line glued to
        // the next one would change the form of the cells after it.
        if (const QString now = asHeld(fieldText()); now != expected && now != before) {
            closeOverlay();
            for (int undo = 0; undo < 4 && asHeld(fieldText()) != before; ++undo) {
                const QString was = asHeld(fieldText());
                test::xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+z") });
                waitFor([&] { return asHeld(fieldText()) != was; }, 5000);
            }
            const bool undone = asHeld(fieldText()) == before;
            std::printf("    %s\n", undone ? "undone" : "the field could not be undone to how it was");
            // What the undo selected goes: a drag that starts on a
            // selection would move its text.
            test::xdotool({ QStringLiteral("key"), QStringLiteral("Right") });
        }
    }
    std::printf("  %s: %d of %d cells as expected, in %lld s\n", field.name, asExpected, cells, took.elapsed() / 1000);
}

INSTANTIATE_TEST_SUITE_P(EveryField, RewriteInPlaceTableProgram, ::testing::ValuesIn(tableFields),
    [](const ::testing::TestParamInfo<TableField>& instance) { return std::string(instance.param.id); });
