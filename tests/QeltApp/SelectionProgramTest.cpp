// The main road with the real qelt program on an X11 desktop: mousepad holds
// a few lines of English, xdotool double-clicks a word and triple-clicks
// lines, and the capsule's buttons are clicked where the overlay window shows
// them. The model service is the tests' loopback server in this process,
// streaming real server-sent events. Runs under scripts/with-desktop.

#include "QeltApp/support/ScreenGrab.h"

#include "QeltApp/settings/DisabledAppsPaneState.h"
#include "QeltApp/support/AtspiDriver.h"
#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/ProgramFixture.h"
#include "QeltCore/UserDefaults.h"
#include "QeltCore/actions/RewriteProfileStore.h"
#include "QeltLLM/support/ChatEvents.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltPlatform/overlay/OverlayController.h"
#include "QeltStore/HistoryRepository.h"
#include "QeltStore/QeltDatabase.h"
#include "common/CompositingManager.h"
#include "common/RunTool.h"
#include "common/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace qelt;

namespace
{

const QString line = QStringLiteral("Please send the report by Friday.");
const QString rewritten = QStringLiteral("Kindly send me the report by Friday.");

using test::capsuleButton;
using test::overlayWindow;

class SelectionProgram : public test::ProgramFixture
{
protected:
    SelectionProgram()
        : ProgramFixture({ QStringLiteral("mousepad"), QStringLiteral("xdotool"), QStringLiteral("xwininfo") })
    {
    }

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The demo may name a real service; everything else asks the loopback one.
        const QString baseURL = qEnvironmentVariable("QELT_DEMO_BASE_URL");
        const bool external = !demoFolder().isEmpty() && !baseURL.isEmpty();
        UserDefaults defaults(defaultsPath());
        defaults.setBool(QStringLiteral("qelt.diagnostics.dumpText"), true);
        // The manager's tone pinned to the capsule, right after rewrite.
        RewriteProfileStore profiles(defaults);
        QList<RewriteProfile> list = profiles.load();
        for (RewriteProfile& profile : list) {
            profile.isPinnedToPrimary = profile.id == QStringLiteral("manager");
        }
        profiles.save(list);
        if (external) {
            useService(ServiceInstance(QUuid::createUuid(), QStringLiteral("Demo"), QStringLiteral("custom"), true,
                           ProviderKind::openAICompatible, QUrl(baseURL),
                           qEnvironmentVariable("QELT_DEMO_MODEL", QStringLiteral("gpt-4o-mini"))),
                qEnvironmentVariable("QELT_DEMO_API_KEY"));
        } else {
            useService(loopbackService());
        }
    }

    void startEditor()
    {
        QString content;
        for (int i = 0; i < 16; ++i) {
            content += line + QLatin1Char('\n');
        }
        ASSERT_NO_FATAL_FAILURE(openNote(QStringLiteral("note.txt"), content));
        // The text view takes the focus a moment after the window appears.
        test::serveEventsFor(800);
    }

    // The history rows' channel, output and write path, oldest first.
    QStringList historyRows() const
    {
        QStringList rows;
        const QString path = home.filePath(QStringLiteral(".local/share/Qelt/qelt.db"));
        if (!QFile::exists(path)) {
            return rows;
        }
        auto database = QeltDatabase::open(path);
        if (!database) {
            return rows;
        }
        const auto entries = HistoryRepository(*database).all();
        if (!entries) {
            return rows;
        }
        for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
            rows.append(
                it->channel + QLatin1Char('|') + it->output + QLatin1Char('|') + it->writePath.value_or(QString()));
        }
        return rows;
    }
    QList<test::RecordedRequest> chatRequests() const
    {
        return server.requests("POST", "/v1/chat/completions");
    }
    // A click elsewhere closes the overlay.
    void dismissOverlay()
    {
        test::clickAt(onLine(14, 200));
        ASSERT_TRUE(waitFor([] { return !overlayWindow().has_value(); }, 5000));
    }
    static QString demoFolder()
    {
        return qEnvironmentVariable("QELT_DEMO_DIR");
    }
    // A picture of the screen for the demo's folder, read back from the file.
    QImage snapshot(const QString& name)
    {
        const QString path = QDir(demoFolder()).filePath(name);
        EXPECT_TRUE(test::saveScreen(path)) << path.toStdString();
        std::printf("  %s\n", qPrintable(path));
        return QImage(path);
    }
    // Whether a part of the screen looks different in two pictures: something
    // was drawn there (a capsule, a panel, a changed line).
    static bool changedWithin(const QImage& before, const QImage& after, const QRect& area)
    {
        const QRect part = area.intersected(before.rect()).intersected(after.rect());
        if (part.isEmpty()) {
            return false;
        }
        qsizetype changed = 0;
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x) {
                changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
            }
        }
        // More than a caret or a blinking cursor: a fiftieth of the part (a
        // window holds its shadow's margins around what it draws).
        return changed * 50 > qsizetype(part.width()) * part.height();
    }
};

// The overlay with the pointer, with and without a compositing manager.
class OverlayPointer : public test::OnEachDesktop<SelectionProgram>
{
protected:
    // The overlay's body: its window without the margin its shadow is drawn in.
    static QRect body(const test::DesktopWindow& overlay)
    {
        const int margin = int(OverlayController::panelMargin);
        return overlay.area.adjusted(margin, margin, -margin, -margin);
    }
    // The points of a lattice over `area` that the server gives to another
    // window than the overlay's (a click there would land in that window),
    // one "x,y" each; empty when the overlay takes all of them.
    static std::string passingThrough(const test::DesktopWindow& overlay, const QRect& area)
    {
        QStringList missed;
        for (int row = 0; row <= 3; ++row) {
            for (int column = 0; column <= 4; ++column) {
                const QPoint point(area.x() + area.width() * column / 4, area.y() + area.height() * row / 3);
                if (test::windowUnderPointer(point) != overlay.id) {
                    missed << QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
                }
            }
        }
        return missed.join(QLatin1Char(' ')).toStdString();
    }
    // The points of the margin around the overlay's body, where its shadow
    // is drawn, that the server gives to the overlay's window: along every
    // side 8 points inside the window's edge and 3 beside the body, and the
    // body's corners, which its rounding leaves out; one "x,y" each, empty
    // when the pointer passes through all of them.
    static std::string takenBeside(const test::DesktopWindow& overlay)
    {
        const QRect inside = overlay.area.adjusted(8, 8, -8, -8);
        const QRect beside = body(overlay).adjusted(-3, -3, 3, 3);
        QList<QPoint> points { body(overlay).topLeft(), body(overlay).topRight(), body(overlay).bottomLeft(),
            body(overlay).bottomRight() };
        for (const QRect& ring : { inside, beside }) {
            for (int step = 0; step <= 4; ++step) {
                points << QPoint(ring.x() + ring.width() * step / 4, ring.top())
                       << QPoint(ring.x() + ring.width() * step / 4, ring.bottom());
            }
            points << QPoint(ring.left(), ring.center().y()) << QPoint(ring.right(), ring.center().y());
        }
        QStringList taken;
        for (const QPoint& point : std::as_const(points)) {
            if (test::windowUnderPointer(point) == overlay.id) {
                taken << QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
            }
        }
        return taken.join(QLatin1Char(' ')).toStdString();
    }
    // A point of the overlay's margin 8 points inside its window's edge, in
    // the middle of a side, that lies over the editor's text.
    std::optional<QPoint> besideOverText(const test::DesktopWindow& overlay) const
    {
        const int pitch = onLine(1, 0).y() - onLine(0, 0).y();
        const QRect text(QPoint(onLine(0, 0).x(), onLine(0, 0).y() - pitch / 2),
            QPoint(noteArea->right() - 40, onLine(15, 0).y() + pitch / 2));
        const QRect inside = overlay.area.adjusted(8, 8, -8, -8);
        for (const QPoint& point :
            { QPoint(inside.center().x(), inside.bottom()), QPoint(inside.center().x(), inside.top()),
                QPoint(inside.left(), inside.center().y()), QPoint(inside.right(), inside.center().y()) }) {
            if (text.contains(point)) {
                return point;
            }
        }
        return std::nullopt;
    }
    // The centre of the labelled grid's cell `index`: four columns of one
    // width, rows of 34 points, inside an inset of 12.
    static QPoint gridCell(const test::DesktopWindow& overlay, int index, int count)
    {
        const QRect inner = body(overlay).adjusted(12, 12, -12, -12);
        const int columns = std::min(4, count);
        const double cell = double(inner.width()) / columns;
        return QPoint(int(inner.x() + cell * (index % columns + 0.5)), inner.y() + 34 * (index / columns) + 17);
    }
    // The tone chooser opened from the capsule's rewrite button, once the
    // overlay has grown into it.
    std::optional<test::DesktopWindow> openToneChooser(const QRect& capsule)
    {
        test::clickAt(capsuleButton(capsule, 1));
        std::optional<test::DesktopWindow> chooser;
        const bool grown = waitFor(
            [&] {
                chooser = test::overlayDesktopWindow();
                return chooser && chooser->area.height() > capsule.height() + 20;
            },
            10000);
        return grown ? chooser : std::nullopt;
    }
};

} // namespace

// Everything the overlay draws takes the pointer, whichever size it has grown
// into since it started taking it: the tone chooser's buttons and the
// translation's answer are clicked and scrolled with the mouse.
TEST_P(OverlayPointer, EveryPartItDrawsTakesThePointer)
{
    server.route("POST", chatPath,
        test::chatPair(QStringLiteral("Kindly send me"), QStringLiteral(" the report by Friday."), 0));
    startEditor();
    startQelt();
    // The chooser holds the back button, the automatic tone and every tone switched on.
    int toneCount = 2;
    {
        UserDefaults defaults(defaultsPath());
        for (const RewriteProfile& profile : RewriteProfileStore(defaults).load()) {
            toneCount += profile.isEnabled ? 1 : 0;
        }
    }

    // The tone chooser: every part of it is the overlay's, and its back button
    // returns to the capsule.
    const QPoint first = dragLine(6);
    std::optional<QRect> capsule = capsuleNear(first);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    std::optional<test::DesktopWindow> chooser = openToneChooser(*capsule);
    ASSERT_TRUE(chooser.has_value()) << log().toStdString();
    EXPECT_EQ(passingThrough(*chooser, body(*chooser).adjusted(8, 8, -8, -8)), "");
    test::clickAt(gridCell(*chooser, 0, toneCount));
    EXPECT_TRUE(waitFor([&] {
        const auto now = overlayWindow();
        return now && now->height() == capsule->height();
    })) << log().toStdString();

    // A tone picked in the chooser rewrites the line in place.
    chooser = openToneChooser(*capsule);
    ASSERT_TRUE(chooser.has_value()) << log().toStdString();
    ASSERT_TRUE(clickOnOverlay(gridCell(*chooser, 2, toneCount))) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return historyRows().size() == 1; })) << log().toStdString();
    EXPECT_TRUE(historyRows().value(0).startsWith(QStringLiteral("划选改写|") + rewritten + QLatin1Char('|')))
        << historyRows().value(0).toStdString();
    EXPECT_EQ(chatRequests().size(), 1);

    // A translation longer than the panel shows: the answer takes the wheel
    // and a click, and the panel and the editor's selection stay.
    QStringList pieces;
    for (int i = 1; i <= 60; ++i) {
        pieces << QStringLiteral("第%1行：请在周五前把报告发来。\n").arg(i);
    }
    server.route("POST", chatPath, test::chatStream(pieces));
    if (overlayWindow()) {
        dismissOverlay();
    }
    const QPoint second = dragLine(10);
    ASSERT_TRUE(waitFor([&] { return primarySelection().contains(line); })) << primarySelection().toStdString();
    capsule = capsuleNear(second);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    test::clickAt(capsuleButton(*capsule, 0));
    ASSERT_TRUE(waitFor([&] { return historyRows().size() == 2; })) << log().toStdString();
    std::optional<test::DesktopWindow> panel;
    ASSERT_TRUE(waitFor([&] {
        panel = test::overlayDesktopWindow();
        return panel && panel->area.height() > 200;
    })) << log().toStdString();
    // Below the tool row.
    const QRect content = body(*panel).adjusted(8, 40, -8, -8);
    EXPECT_EQ(passingThrough(*panel, content), "");
    const QPoint answer(content.x() + content.width() * 3 / 4, content.center().y());
    const QImage before = test::grabScreen(content);
    test::scrollAt(answer, 6);
    EXPECT_TRUE(waitFor([&] { return test::grabScreen(content) != before; })) << "the answer did not scroll";
    EXPECT_TRUE(overlayWindow().has_value()) << "the wheel closed the panel";
    test::clickAt(answer);
    test::serveEventsFor(600);
    EXPECT_TRUE(overlayWindow().has_value()) << "the click closed the panel";
    EXPECT_TRUE(primarySelection().contains(line))
        << "the editor lost its selection: " << primarySelection().toStdString();

    // The tools along the top, clicked where the interface says they are:
    // the pin holds the panel, the copy button copies the answer.
    ASSERT_TRUE(test::atspi::connect());
    const test::atspi::Node app = test::atspi::waitForApplication(qelt.processId());
    ASSERT_TRUE(app);
    const test::atspi::Node pin = app.waitFor({ ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("固定浮层") });
    ASSERT_TRUE(pin);
    test::clickAt(pin.extents().center());
    EXPECT_TRUE(app.waitFor({ ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("取消固定浮层") })) << "the pin took no click";
    const test::atspi::Node copy = app.waitFor({ ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("复制结果") });
    ASSERT_TRUE(copy);
    test::clickAt(copy.extents().center());
    EXPECT_TRUE(waitFor(
        [] {
            const QStringList read { QStringLiteral("--clipboard"), QStringLiteral("--output") };
            return QString::fromUtf8(test::runTool(QStringLiteral("xsel"), read)).startsWith(QStringLiteral("第1行："));
        },
        5000))
        << "the copy button took no click";
    EXPECT_TRUE(overlayWindow().has_value());
}

// Beside what the overlay draws, in the margin its shadow is drawn in, the
// pointer reaches the window below: a click there over the editor's text
// moves the editor's caret, so that its selection goes, and closes the
// overlay, for the capsule, the tone chooser and the answer's panel.
TEST_P(OverlayPointer, TheMarginAroundWhatItDrawsLetsThePointerThrough)
{
    server.route("POST", chatPath, test::chatPair(QStringLiteral("请在周五前"), QStringLiteral("把报告发来。"), 0));
    startEditor();
    startQelt();
    const auto asDrawn = [](const QRect&) { return test::overlayDesktopWindow(); };
    const auto toneChooser = [this](const QRect& capsule) { return openToneChooser(capsule); };
    const auto answer = [this](const QRect& capsule) -> std::optional<test::DesktopWindow> {
        const qsizetype answered = historyRows().size();
        test::clickAt(capsuleButton(capsule, 0));
        if (!waitFor([&] { return historyRows().size() > answered; })) {
            return std::nullopt;
        }
        std::optional<test::DesktopWindow> panel;
        const bool grown = waitFor([&] {
            panel = test::overlayDesktopWindow();
            return panel && panel->area.height() > capsule.height() + 20;
        });
        return grown ? panel : std::nullopt;
    };
    const struct {
        const char* shape;
        int row;
        std::function<std::optional<test::DesktopWindow>(const QRect&)> open;
    } cases[] = {
        { "capsule", 4, asDrawn },
        { "tone chooser", 6, toneChooser },
        { "answer's panel", 12, answer },
    };
    for (const auto& shown : cases) {
        SCOPED_TRACE(shown.shape);
        const QPoint end = dragLine(shown.row);
        ASSERT_TRUE(waitFor([&] { return primarySelection().contains(line); })) << primarySelection().toStdString();
        const std::optional<QRect> capsule = capsuleNear(end);
        ASSERT_TRUE(capsule.has_value()) << log().toStdString();
        std::optional<test::DesktopWindow> overlay = shown.open(*capsule);
        ASSERT_TRUE(overlay.has_value()) << log().toStdString();
        // The window may take a new size a moment later (it shrinks late); a
        // margin that takes the pointer keeps taking it.
        waitFor(
            [&] {
                overlay = test::overlayDesktopWindow();
                return overlay && takenBeside(*overlay).empty();
            },
            5000);
        ASSERT_TRUE(overlay.has_value());
        EXPECT_EQ(takenBeside(*overlay), "");

        const std::optional<QPoint> beside = besideOverText(*overlay);
        ASSERT_TRUE(beside.has_value()) << "no side of the overlay lies over the editor's text";
        test::clickAt(*beside);
        EXPECT_TRUE(waitFor([] { return !overlayWindow().has_value(); }, 5000)) << "the click left the overlay up";
        EXPECT_TRUE(waitFor([] { return !primarySelection().contains(line); }, 5000))
            << "the editor's selection stayed: the click did not reach it";
        if (overlayWindow()) {
            dismissOverlay();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, OverlayPointer, ::testing::ValuesIn(test::desktopCases), test::desktopCaseName);

TEST_F(SelectionProgram, CapsuleTranslateAndRewriteInPlace)
{
    startEditor();
    startQelt();

    // A double click on a word: the capsule comes up beside it.
    const QPoint word = onLine(1, 30);
    test::clickAt(word, 2);
    auto capsule = capsuleNear(word);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    // The record is written after the capsule is up, from the event loop.
    EXPECT_TRUE(waitFor(
        [&] { return supportFile(QStringLiteral("last-selection.txt")).contains(QStringLiteral("读取路径 : ")); }));
    EXPECT_EQ(capsule->height(), int(OverlayGeometry::capsuleHeight()) + 56);

    // A line dragged over and translated: the panel opens with the first piece while the
    // second is still on its way.
    server.route("POST", "/v1/chat/completions",
        test::chatPair(QStringLiteral("请在周五前"), QStringLiteral("把报告发来。"), 1500));
    dismissOverlay();
    const QPoint second = dragLine(6);
    ASSERT_TRUE(waitFor([&] { return selectionRecord().contains(QStringLiteral("选区内容 : ") + line); }))
        << selectionRecord().toStdString() << log().toStdString();
    capsule = capsuleNear(second);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    const QPoint translate = capsuleButton(*capsule, 0);
    test::clickAt(translate);
    std::optional<QRect> panel;
    ASSERT_TRUE(waitFor([&] {
        panel = overlayWindow();
        return chatRequests().size() == 1 && panel && panel->height() > capsule->height();
    })) << log().toStdString();
    EXPECT_TRUE(historyRows().isEmpty()) << "still streaming";
    ASSERT_TRUE(waitFor([&] { return historyRows().size() == 1; })) << log().toStdString();
    EXPECT_EQ(historyRows().value(0), QStringLiteral("划选翻译|请在周五前把报告发来。|displayOnly"));
    const QString asked = QString::fromUtf8(chatRequests().value(0).body);
    EXPECT_TRUE(asked.contains(line)) << asked.toStdString();
    // The record is written by the records' writer, after the history row.
    EXPECT_TRUE(waitFor([&] {
        return supportFile(QStringLiteral("last-action.txt"))
            .endsWith(QStringLiteral("── 输出 ──\n请在周五前把报告发来。"));
    }));
    const QString action = supportFile(QStringLiteral("last-action.txt"));
    EXPECT_TRUE(action.contains(QStringLiteral("\n通道   : 划选翻译\n"))) << action.toStdString();
    EXPECT_TRUE(action.endsWith(QStringLiteral("── 输出 ──\n请在周五前把报告发来。"))) << action.toStdString();
    ASSERT_TRUE(overlayWindow().has_value()) << "the answer stays on screen";

    // Another line rewritten in the manager's tone, straight from the pinned
    // button: the line is replaced in the editor.
    dismissOverlay();
    server.route("POST", "/v1/chat/completions",
        test::chatPair(QStringLiteral("Kindly send me"), QStringLiteral(" the report by Friday."), 0));
    forgetSelectionRecord();
    const QPoint third = dragLine(10);
    ASSERT_TRUE(waitFor([&] { return selectionRecord().contains(QStringLiteral("选区内容 : ") + line); }))
        << selectionRecord().toStdString() << log().toStdString();
    capsule = capsuleNear(third);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    test::clickAt(capsuleButton(*capsule, 2));
    ASSERT_TRUE(waitFor([&] { return historyRows().size() == 2; })) << log().toStdString();
    EXPECT_TRUE(historyRows().value(1).startsWith(QStringLiteral("划选改写|") + rewritten + QLatin1Char('|')))
        << historyRows().value(1).toStdString();
    EXPECT_TRUE(waitFor([&] { return log().contains(QStringLiteral("[qelt] 划选改写 ✅ Loopback · m1 /")); }))
        << log().toStdString();

    // Saved, the file holds the rewritten line once and the others unchanged.
    test::xdotool({ "key", "ctrl+s" });
    ASSERT_TRUE(waitFor([&] {
        QFile note(notePath);
        return note.open(QIODevice::ReadOnly) && QString::fromUtf8(note.readAll()).contains(rewritten);
    })) << log().toStdString();
    QFile note(notePath);
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(note.readAll());
    EXPECT_EQ(saved.count(rewritten), 1) << saved.toStdString();
    EXPECT_EQ(saved.count(line), 15) << saved.toStdString();
}

// A tone chosen by real clicks rewrites a line in place wherever its text
// takes typing, also where accessibility cannot read the selection at the
// element it names as the focus, so that a copy reads it: in KDE's editor
// (its frame and its list of documents claim the focus) and in a word
// processor's document (its frame announces the focus; each paragraph is an
// element of its own). The same editor as a read-only view only shows the
// answer.
TEST_F(SelectionProgram, AToneRewritesALineReadByACopyInPlaceWhereItsTextTakesTyping)
{
    server.route("POST", chatPath,
        test::chatPair(QStringLiteral("Kindly send me"), QStringLiteral(" the report by Friday."), 0));
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const test::atspi::Node app = test::atspi::waitForApplication(qelt.processId());
    ASSERT_TRUE(app) << "qelt is not on the accessibility bus";
    QStringList lines;
    for (int i = 0; i < 6; ++i) {
        lines << line;
    }
    const QString content = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    QStringList written = lines;
    written[2] = rewritten;

    struct Case {
        const char* name;
        QStringList options;
        bool inPlace;
    };
    const Case cases[] = {
        { "KDE's editor", { QStringLiteral("--like-kde") }, true },
        { "a word processor's document", { QStringLiteral("--like-office") }, true },
        { "KDE's editor as a read-only view", { QStringLiteral("--like-kde"), QStringLiteral("--read-only") }, false },
    };
    int rows = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (editor) {
            editor->kill();
            editor->waitForFinished(5000);
        }
        ASSERT_NO_FATAL_FAILURE(openStandIn(c.options, QStringLiteral("note%1.txt").arg(rows), content));
        forgetSelectionRecord();
        // A window just started may still be settling where the first drag
        // lands (seen once in a long run on a busy desktop): the line is
        // dragged again until a selection of it is read.
        QPoint end;
        const auto read = [&] { return selectionRecord().contains(QStringLiteral("选区内容 : ") + line); };
        ASSERT_TRUE(waitFor(
            [&] {
                end = dragLine(2);
                return waitFor(read, 8000);
            },
            40000))
            << selectionRecord().toStdString() << log().toStdString();
        const QString record = selectionRecord();
        EXPECT_TRUE(record.contains(QStringLiteral("读取路径 : clipboard"))) << record.toStdString();
        EXPECT_TRUE(record.contains(
            c.inPlace ? QStringLiteral("可编辑   : 是（可就地替换）") : QStringLiteral("可编辑   : 否（只能复制）")))
            << record.toStdString();

        // The wand opens the tone chooser; the colleague's tone is clicked
        // where the interface says it is.
        const std::optional<QRect> capsule = capsuleNear(end);
        ASSERT_TRUE(capsule.has_value()) << log().toStdString();
        test::clickAt(capsuleButton(*capsule, 1));
        const test::atspi::Node tone = app.waitFor({ ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("对同事") });
        ASSERT_TRUE(tone) << log().toStdString();
        ASSERT_TRUE(clickOnOverlay(tone.extents().center())) << log().toStdString();
        ++rows;
        ASSERT_TRUE(waitFor([&] { return historyRows().size() == rows; })) << log().toStdString();
        const QString row = historyRows().value(rows - 1);
        const auto saved = [this] {
            QFile note(notePath);
            return note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.readAll()) : QString();
        };
        if (c.inPlace) {
            EXPECT_EQ(
                row.toStdString(), (QStringLiteral("划选改写|") + rewritten + QStringLiteral("|paste")).toStdString());
            // The dragged line is replaced, once, and every other line is as it was.
            EXPECT_TRUE(waitFor([&] { return saved() == written.join(QLatin1Char('\n')) + QLatin1Char('\n'); }))
                << saved().toStdString();
        } else {
            EXPECT_EQ(row.toStdString(),
                (QStringLiteral("划选改写|") + rewritten + QStringLiteral("|displayOnly")).toStdString());
            EXPECT_TRUE(overlayWindow().has_value()) << "the answer is shown";
            EXPECT_EQ(saved().toStdString(), content.toStdString());
        }
        if (overlayWindow()) {
            dismissOverlay();
        }
    }
}

// A screen reader finds every button of the capsule, of the tone chooser and
// of the answer's panel by its role and name and presses it; the keyboard
// stays with the editor all along.
// A translation of many pages, too long to lay out at once, is in the panel
// whole: it opens at its top under the column's header, with a scroll bar,
// and the wheel scrolls it.
TEST_F(SelectionProgram, ALongTranslationIsReadWholeInThePanel)
{
    QStringList pieces;
    for (int i = 1; i <= 1300; ++i) {
        pieces << QStringLiteral("第%1行：请在周五前把报告发来。\n").arg(i);
    }
    pieces << QStringLiteral("全文完。");
    const QString answer = pieces.join(QString());
    ASSERT_GT(answer.size(), 20000);
    server.route("POST", chatPath, test::chatStream(pieces));
    startEditor();
    startQelt();
    const QPoint end = dragLine(10);
    const std::optional<QRect> capsule = capsuleNear(end);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    test::clickAt(capsuleButton(*capsule, 0));
    ASSERT_TRUE(waitFor([&] { return historyRows().size() == 1; })) << log().toStdString();

    ASSERT_TRUE(test::atspi::connect());
    const test::atspi::Node app = test::atspi::waitForApplication(qelt.processId());
    ASSERT_TRUE(app);
    // The answer's view holds the whole text once it has taken it in.
    test::atspi::Node view;
    EXPECT_TRUE(waitFor(
        [&] {
            const QList<test::atspi::Node> texts = app.findAll([&](const test::atspi::Node& node) {
                return node.role() == ATSPI_ROLE_TEXT && node.text().value_or(QString()) == answer;
            });
            view = texts.value(0);
            return bool(view);
        },
        10000))
        << "no view holds the whole answer";
    const test::atspi::Node bar = app.waitFor({ ATSPI_ROLE_SCROLL_BAR, std::nullopt });
    ASSERT_TRUE(bar) << "the answer's view has no scroll bar";
    EXPECT_EQ(bar.value(), 0.0) << "the answer does not open at its top";
    const QList<test::atspi::Node> headers
        = app.findAll([](const test::atspi::Node& node) { return node.name().startsWith(QStringLiteral("译文 · ")); });
    ASSERT_EQ(headers.size(), 1);
    const QRect header = headers.first().extents();
    const QRect shown = bar.extents();
    EXPECT_LE(header.bottom(), shown.top() + 2) << "the column's header is cut";
    EXPECT_GE(header.height(), 12);

    const QPoint inside(shown.left() - 40, shown.center().y());
    test::scrollAt(inside, 5);
    EXPECT_TRUE(waitFor([&] { return bar.value().value_or(0) > 0; })) << "the wheel does not scroll the answer";
    EXPECT_TRUE(overlayWindow().has_value());
}

TEST_F(SelectionProgram, AScreenReaderPressesTheOverlaysButtons)
{
    using test::atspi::Node;
    using test::atspi::Query;
    server.route("POST", chatPath, test::chatPair(QStringLiteral("请在周五前"), QStringLiteral("把报告发来。"), 0));
    startEditor();
    startQelt();
    const QString editorPid = QString::number(editor->processId());
    ASSERT_TRUE(test::atspi::connect());
    const Node app = test::atspi::waitForApplication(qelt.processId());
    ASSERT_TRUE(app) << "qelt is not on the accessibility bus";
    // The overlay's buttons: each a push button with a name and a Press action.
    auto buttons = [&app] {
        QList<Node> found = app.findAll(Query { ATSPI_ROLE_PUSH_BUTTON, std::nullopt });
        return found;
    };
    auto unusable = [](const QList<Node>& nodes) {
        QStringList faults;
        for (const Node& node : nodes) {
            if (node.name().isEmpty() || !node.actions().contains(QStringLiteral("Press")) || node.isFocused()) {
                faults << node.describe() + QLatin1Char(' ') + node.actions().join(QLatin1Char(','));
            }
        }
        return faults.join(QLatin1Char('\n')).toStdString();
    };

    const QPoint end = dragLine(6);
    const std::optional<QRect> capsule = capsuleNear(end);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    QList<Node> capsuleButtons;
    ASSERT_TRUE(test::atspi::waitUntil([&] { return (capsuleButtons = buttons()).size() >= 3; }))
        << capsuleButtons.size();
    EXPECT_EQ(unusable(capsuleButtons), "");

    // The rewrite button opens the tone chooser; its back button returns.
    ASSERT_TRUE(capsuleButtons.value(1).doAction(QStringLiteral("Press")));
    QList<Node> chooser;
    ASSERT_TRUE(test::atspi::waitUntil([&] { return (chooser = buttons()).size() > capsuleButtons.size(); }))
        << log().toStdString();
    EXPECT_EQ(unusable(chooser), "");
    EXPECT_EQ(frontPid(), editorPid);
    ASSERT_TRUE(chooser.value(0).doAction(QStringLiteral("Press")));
    ASSERT_TRUE(test::atspi::waitUntil([&] { return buttons().size() == capsuleButtons.size(); }))
        << log().toStdString();

    // The translate button: the answer's panel, with its tools.
    ASSERT_TRUE(buttons().value(0).doAction(QStringLiteral("Press")));
    ASSERT_TRUE(waitFor([&] { return historyRows().size() == 1; })) << log().toStdString();
    EXPECT_TRUE(historyRows().value(0).startsWith(QStringLiteral("划选翻译|请在周五前把报告发来。")))
        << historyRows().value(0).toStdString();
    QList<Node> tools;
    ASSERT_TRUE(test::atspi::waitUntil([&] { return !(tools = buttons()).isEmpty(); }));
    EXPECT_EQ(unusable(tools), "");
    EXPECT_EQ(frontPid(), editorPid);
}

// Mousepad put on the disabled list the way the settings pane puts it there
// (picked from its desktop entry): a selection in it brings up nothing, while
// the program still watches it (another application's selection would).
TEST_F(SelectionProgram, AnApplicationDisabledInTheSettingsGetsNoCapsule)
{
    {
        UserDefaults defaults(defaultsPath());
        DisabledAppsPaneState pane(defaults, { QStringLiteral("/usr/share/applications") });
        pane.addFiles({ QStringLiteral("/usr/share/applications/org.xfce.mousepad.desktop") });
        ASSERT_EQ(pane.apps().size(), 1u);
    }
    startEditor();
    startQelt();

    const QPoint word = onLine(1, 30);
    test::clickAt(word, 2);
    EXPECT_FALSE(capsuleNear(word).has_value()) << log().toStdString();
    dragLine(3);
    EXPECT_FALSE(waitFor([] { return overlayWindow().has_value(); }, 3000)) << log().toStdString();
    EXPECT_TRUE(selectionRecord().isEmpty()) << selectionRecord().toStdString();
    EXPECT_TRUE(chatRequests().isEmpty());
}

namespace
{

// The overlay and the user's keyboard, with and without a compositing manager.
class OverlayKeyboard : public test::OnEachDesktop<SelectionProgram>
{
protected:
    // The window that has the keyboard, as xdotool names it.
    static QString focusedWindow()
    {
        return test::xdotool({ QStringLiteral("getwindowfocus") }).trimmed();
    }
    // The window with the keyboard as a failure names it: its title, class and
    // process beside qelt's and the editor's, which tells a window of qelt's
    // from one the editor opened.
    std::string keyboardHolder() const
    {
        const QString window = focusedWindow();
        const QString properties = QString::fromUtf8(test::runTool(QStringLiteral("xprop"),
            { QStringLiteral("-id"), window, QStringLiteral("WM_NAME"), QStringLiteral("WM_CLASS"),
                QStringLiteral("_NET_WM_PID") }));
        return QStringLiteral("the keyboard is with %1: %2 (qelt is pid %3, the editor pid %4)")
            .arg(window, properties.simplified(), QString::number(qelt.processId()),
                QString::number(editor->processId()))
            .toStdString();
    }
    // Line `row` dragged over and translated; the answer's text once the
    // panel shows `answer` whole, null when it never does.
    test::atspi::Node translateLine(const test::atspi::Node& app, int row, const QString& answer)
    {
        const qsizetype rows = historyRows().size();
        const std::optional<QRect> capsule = capsuleNear(dragLine(row));
        if (!capsule) {
            return {};
        }
        test::clickAt(capsuleButton(*capsule, 0));
        test::atspi::Node text;
        waitFor([&] {
            if (historyRows().size() <= rows) {
                return false;
            }
            text = app.findAll([&](const test::atspi::Node& node) {
                          return node.role() == ATSPI_ROLE_TEXT && node.text().value_or(QString()) == answer;
                      })
                       .value(0);
            return bool(text);
        });
        return text;
    }
    // A click on the first characters of a text, as a user clicks into it to
    // read, select or copy it; the panel is still open afterwards.
    void clickInto(const test::atspi::Node& text)
    {
        const QRect shown = text.extents();
        test::clickAt(QPoint(shown.left() + 12, shown.top() + std::min(8, shown.height() / 2)));
        test::serveEventsFor(600);
        EXPECT_TRUE(overlayWindow().has_value()) << "the click closed the panel";
    }
};

} // namespace

// A click into the answer's text leaves the keyboard with the document: the
// panel closes on Escape, on a typed key and on a click outside as it does
// without the click, and every key typed afterwards lands in the document; the
// rewrite hotkey rewrites the field in place.
TEST_P(OverlayKeyboard, AClickIntoTheAnswerLeavesTheKeyboardWithTheDocument)
{
    const QString answer = QStringLiteral("请在周五前把报告发来。");
    server.route("POST", chatPath, test::chatPair(QStringLiteral("请在周五前"), QStringLiteral("把报告发来。"), 0));
    startEditor();
    startQelt();
    const QString editorWindow = focusedWindow();
    ASSERT_FALSE(editorWindow.isEmpty());
    ASSERT_TRUE(test::atspi::connect());
    const test::atspi::Node app = test::atspi::waitForApplication(qelt.processId());
    ASSERT_TRUE(app) << "qelt is not on the accessibility bus";

    // Each way of closing the panel after the click, and what is typed once it
    // is closed (the typed key closes it itself): the dragged line is still
    // selected in the editor, so a key replaces it, while a click past the end
    // of another line puts the caret there.
    struct Way {
        const char* name;
        int row;
        std::function<void()> close;
        QString typed;
        QString typedLine;
    };
    const Way ways[] = {
        { "Escape", 2,
            [] {
                test::xdotool({ "key", "Escape" });
            },
            QStringLiteral("1"), QStringLiteral("1") },
        { "a typed key", 4, [] {}, QStringLiteral("2"), QStringLiteral("2") },
        { "a click outside", 6, [this] { test::clickAt(onLine(9, 420)); }, QStringLiteral("3"), line + "3" },
    };
    QStringList typedLines;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const test::atspi::Node text = translateLine(app, way.row, answer);
        ASSERT_TRUE(text) << log().toStdString();
        clickInto(text);
        EXPECT_EQ(focusedWindow().toStdString(), editorWindow.toStdString())
            << "the click took the keyboard from the editor; " << keyboardHolder();
        way.close();
        test::xdotool({ QStringLiteral("type"), way.typed });
        ASSERT_TRUE(waitFor([] { return !overlayWindow().has_value(); }, 5000)) << "the panel stayed open";
        typedLines << way.typedLine;
        EXPECT_EQ(focusedWindow().toStdString(), editorWindow.toStdString()) << keyboardHolder();
    }
    // Every key typed is in the note, in the order typed (in place of a line,
    // or at the end of one), and the other lines are as they were; the save's
    // own keys reach the editor too.
    test::xdotool({ "key", "ctrl+s" });
    QString saved;
    const auto changedLines = [&] {
        QFile note(notePath);
        saved = note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.readAll()) : QString();
        QStringList lines = saved.split(QLatin1Char('\n'));
        if (lines.size() != 17 || !lines.takeLast().isEmpty()) {
            return QStringList();
        }
        lines.removeAll(line);
        return lines;
    };
    EXPECT_TRUE(waitFor([&] { return changedLines() == typedLines; })) << saved.toStdString();

    // The answer's text is selected with the mouse, and the keyboard stays;
    // the rewrite hotkey after that rewrites the whole field, as it does
    // without a click into the panel.
    const test::atspi::Node text = translateLine(app, 10, answer);
    ASSERT_TRUE(text) << log().toStdString();
    clickInto(text);
    const QRect shown = text.extents();
    test::dragBetween(QPoint(shown.left() + 1, shown.top() + 8), QPoint(shown.left() + 60, shown.top() + 8));
    EXPECT_TRUE(waitFor(
        [&] {
            const QString selected = primarySelection();
            return !selected.isEmpty() && answer.startsWith(selected);
        },
        5000))
        << primarySelection().toStdString();
    EXPECT_TRUE(overlayWindow().has_value()) << "the drag closed the panel";
    EXPECT_EQ(focusedWindow().toStdString(), editorWindow.toStdString()) << keyboardHolder();
    server.route("POST", chatPath,
        test::chatPair(QStringLiteral("Kindly send me"), QStringLiteral(" the report by Friday."), 0));
    const qsizetype asked = chatRequests().size();
    test::xdotool({ "key", "alt+r" });
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("[qelt] 输入框改写 ✅")); })) << log().toStdString();
    EXPECT_EQ(chatRequests().size(), asked + 1);
    EXPECT_TRUE(waitFor([] { return !overlayWindow().has_value(); }, 5000));
    test::xdotool({ "key", "ctrl+s" });
    EXPECT_TRUE(waitFor([&] {
        QFile note(notePath);
        const QString now = note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.readAll()) : QString();
        return now == rewritten || now == rewritten + QLatin1Char('\n');
    })) << log().toStdString();
    EXPECT_EQ(focusedWindow().toStdString(), editorWindow.toStdString()) << keyboardHolder();
}

INSTANTIATE_TEST_SUITE_P(Desktops, OverlayKeyboard, ::testing::ValuesIn(test::desktopCases), test::desktopCaseName);

// scripts/run --demo: the same road, step by step, with a screenshot of each
// step in the folder QELT_DEMO_DIR names, each checked for what the step must
// show; a real service when QELT_DEMO_BASE_URL (with QELT_DEMO_MODEL and
// QELT_DEMO_API_KEY) is given. Left out of the suite: it runs when asked for.
TEST_F(SelectionProgram, DISABLED_Demo)
{
    ASSERT_FALSE(demoFolder().isEmpty()) << "scripts/run --demo names the folder in QELT_DEMO_DIR";
    QDir().mkpath(demoFolder());
    // The tests pin Chinese; the demo speaks the caller's language, as the program does.
    if (qEnvironmentVariableIsSet("LANG")) {
        environment.insert(QStringLiteral("LANG"), qEnvironmentVariable("LANG"));
    } else {
        environment.remove(QStringLiteral("LANG"));
    }
    server.route("POST", "/v1/chat/completions",
        test::chatPair(QStringLiteral("请在周五前"), QStringLiteral("把报告发来。"), 1500));
    startEditor();
    startQelt();
    ASSERT_FALSE(overlayWindow().has_value());
    const QImage start = snapshot(QStringLiteral("1-editor.png"));
    ASSERT_FALSE(start.isNull());

    // A line selected: the capsule beside it.
    const QPoint second = dragLine(6);
    auto capsule = capsuleNear(second);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    test::serveEventsFor(400);
    EXPECT_TRUE(changedWithin(start, snapshot(QStringLiteral("2-capsule.png")), *capsule)) << "no capsule drawn";

    // Translated: the panel opens below the capsule while the answer streams in.
    test::clickAt(capsuleButton(*capsule, 0));
    std::optional<QRect> panel;
    ASSERT_TRUE(waitFor([&] {
        panel = overlayWindow();
        return panel && panel->height() > capsule->height();
    })) << log().toStdString();
    test::serveEventsFor(300);
    EXPECT_TRUE(changedWithin(start, snapshot(QStringLiteral("3-translating.png")), *panel)) << "no panel drawn";
    ASSERT_TRUE(waitFor([&] { return historyRows().size() == 1; }, 120000)) << log().toStdString();
    test::serveEventsFor(600);
    panel = overlayWindow();
    ASSERT_TRUE(panel.has_value()) << "the answer stays on screen";
    EXPECT_TRUE(changedWithin(start, snapshot(QStringLiteral("4-translated.png")), *panel)) << "no answer drawn";

    // Another line, rewritten in place in the manager's tone from its pinned button.
    dismissOverlay();
    server.route("POST", "/v1/chat/completions",
        test::chatPair(QStringLiteral("Kindly send me"), QStringLiteral(" the report by Friday."), 0));
    const QPoint third = dragLine(10);
    capsule = capsuleNear(third);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    test::serveEventsFor(400);
    EXPECT_TRUE(changedWithin(start, snapshot(QStringLiteral("5-rewrite-capsule.png")), *capsule))
        << "no capsule drawn";
    test::clickAt(capsuleButton(*capsule, 2));
    ASSERT_TRUE(waitFor([&] { return historyRows().size() == 2; }, 120000)) << log().toStdString();
    test::serveEventsFor(600);
    // The line itself now reads differently; the others are as they were.
    const QImage rewrittenShot = snapshot(QStringLiteral("6-rewritten.png"));
    const QRect lineArea(onLine(10, 4).x(), onLine(10, 0).y() - 8, 420, 16);
    const QRect untouchedArea(onLine(8, 4).x(), onLine(8, 0).y() - 8, 420, 16);
    EXPECT_TRUE(changedWithin(start, rewrittenShot, lineArea)) << "the line was not rewritten on screen";
    EXPECT_FALSE(changedWithin(start, rewrittenShot, untouchedArea)) << "another line changed";
    std::printf("%s\n", qPrintable(log()));
}
