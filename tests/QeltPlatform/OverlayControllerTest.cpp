#include "QeltPlatform/overlay/OverlayController.h"

#include "QeltCore/UserDefaults.h"
#include "QeltPlatform/os/KeyCodes.h"
#include "QeltPlatform/overlay/BlurSurface.h"
#include "QeltPlatform/overlay/HoverHintWindow.h"
#include "QeltPlatform/overlay/OverlayContentView.h"
#include "QeltPlatform/overlay/OverlayPanel.h"

#include "OverlayFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

using namespace qelt;
using namespace std::chrono_literals;
using Target = os::sim::SimInput::Target;

namespace
{

// Frames only when the test asks for them, and only while running.
class ManualTicker final : public os::FrameTicker
{
public:
    struct Log {
        bool running = false;
        int starts = 0;
    };
    explicit ManualTicker(Log& log)
        : m_log(log)
    {
    }
    void setRunning(bool running, int, int) override
    {
        m_log.starts += running && !m_log.running ? 1 : 0;
        m_log.running = running;
    }
    bool isRunning() const override
    {
        return m_log.running;
    }

private:
    Log& m_log;
};

OverlayAction button(const QString& id, bool showsLabel = false)
{
    return OverlayAction { id, QStringLiteral("sparkles"), QStringLiteral("标题") + id, std::nullopt, false, showsLabel,
        false, std::nullopt };
}

QList<OverlayAction> buttons(std::initializer_list<const char*> ids)
{
    QList<OverlayAction> list;
    for (const char* id : ids) {
        list.append(button(QString::fromLatin1(id)));
    }
    return list;
}

class OverlayControllerTest : public test::OverlayTest
{
protected:
    OverlayControllerTest()
    {
        auto ticker = std::make_unique<ManualTicker>(tickerLog);
        tickerPtr = ticker.get();
        overlay = std::make_unique<OverlayController>(MotionTuning::defaultTuning(), std::move(ticker));
        overlay->onAction = [this](const QString& id) { taps.append(id); };
        overlay->onDismiss = [this] { ++dismissals; };
        overlay->onOpenMenu = [this] { ++menusOpened; };
    }

    // Display frames 1/60 s apart while the ticker runs; returns how many were delivered.
    int frames(int count)
    {
        int delivered = 0;
        for (int i = 0; i < count && tickerLog.running; ++i) {
            frameTime += 1.0 / 60;
            tickerPtr->onFrame(frameTime);
            ++delivered;
        }
        return delivered;
    }

    QSizeF panelSizeFor(OverlayShape shape) const
    {
        return overlay->surface().preferredSize(shape) + QSizeF(56, 56);
    }
    QPointF panelCenter() const
    {
        return overlay->panelFrame().center();
    }
    os::sim::SimInput& input()
    {
        return desktop->simInput();
    }

    // A point of the content view over the button with this identifier.
    std::optional<QPoint> pointOf(const QString& id) const
    {
        const QWidget& view = overlay->contentView();
        for (int y = 0; y < view.height(); y += 2) {
            for (int x = 0; x < view.width(); x += 2) {
                if (overlay->surface().actionID(QPoint(x, y)) == id) {
                    return QPoint(x, y);
                }
            }
        }
        return std::nullopt;
    }
    // The button's rectangle on the window system's side: every point that
    // hits it, in the panel's window placed on the screen.
    QRect buttonOnScreen(const QString& id) const
    {
        const QWidget& view = overlay->contentView();
        QRect hits;
        for (int y = 0; y < view.height(); ++y) {
            for (int x = 0; x < view.width(); ++x) {
                if (overlay->surface().actionID(QPoint(x, y)) == id) {
                    hits |= QRect(x, y, 1, 1);
                }
            }
        }
        return hits.translated(view.mapTo(&overlay->panel(), QPoint(0, 0)) + overlay->panel().geometry().topLeft());
    }
    std::optional<QPoint> dragHandlePoint() const
    {
        const QWidget& view = overlay->contentView();
        for (int y = 0; y < view.height(); y += 2) {
            for (int x = 0; x < view.width(); x += 2) {
                if (overlay->surface().isDragHandle(QPoint(x, y)) && !overlay->surface().actionID(QPoint(x, y))) {
                    return QPoint(x, y);
                }
            }
        }
        return std::nullopt;
    }

    // A mouse event to the content view; the pointer's screen position is the
    // view's origin on the screen plus the point plus a shift (y down).
    void mouse(QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held, QPointF screenShift = {},
        QPoint anchorOrigin = {})
    {
        QWidget& view = overlay->contentView();
        const QPointF origin = anchorOrigin.isNull()
            ? os::current().screens().toTopLeft(overlay->panelFrame()).topLeft()
            : QPointF(anchorOrigin);
        const QPointF global = origin + QPointF(local) + screenShift;
        const QPointF viewLocal = global - os::current().screens().toTopLeft(overlay->panelFrame()).topLeft();
        QMouseEvent event(type, viewLocal, viewLocal, global, button, held, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    void click(QPoint local, Qt::MouseButton which = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, local, which, which);
        mouse(QEvent::MouseButtonRelease, local, which, Qt::NoButton);
    }
    void hover(QPoint local)
    {
        mouse(QEvent::MouseMove, local, Qt::NoButton, Qt::NoButton);
    }

    ManualTicker::Log tickerLog;
    ManualTicker* tickerPtr = nullptr;
    double frameTime = 10;
    std::unique_ptr<OverlayController> overlay;
    QStringList taps;
    int dismissals = 0;
    int menusOpened = 0;
};

TEST_F(OverlayControllerTest, PresentFromHiddenAppearsAtTheAnchorAndStopsTheFramesOnceSettled)
{
    EXPECT_EQ(overlay->state(), OverlayState::hidden);
    EXPECT_FALSE(overlay->panel().isOrderedIn());
    EXPECT_TRUE(overlay->panel().ignoresMouseEvents());

    overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A", "B" }));

    EXPECT_EQ(overlay->state(), OverlayState::visible);
    EXPECT_EQ(overlay->lastAnchor(), (Point2 { 400, 300 }));
    EXPECT_TRUE(overlay->panel().isOrderedIn());
    EXPECT_FALSE(overlay->panel().ignoresMouseEvents());
    EXPECT_EQ(overlay->panelFrame().size(), panelSizeFor(OverlayShape::capsule));
    EXPECT_EQ(panelCenter(), QPointF(400, 300));
    EXPECT_EQ(overlay->outsideMonitorCount(), 2);
    EXPECT_EQ(input().installedCount(), 2);
    // No size animation from hidden.
    EXPECT_FALSE(static_cast<BlurSurface&>(overlay->surface()).isMorphing());

    // The first frame only records its time; the second finds the spring at
    // rest and pauses the link.
    EXPECT_EQ(overlay->refreshTier(), RefreshTier::active);
    EXPECT_EQ(frames(5), 2);
    EXPECT_EQ(overlay->refreshTier(), RefreshTier::paused);
    EXPECT_EQ(panelCenter(), QPointF(400, 300));
}

TEST_F(OverlayControllerTest, DismissHidesWithoutReportingAndTheMonitorsGo)
{
    overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A" }));
    overlay->dismiss();
    EXPECT_EQ(overlay->state(), OverlayState::hidden);
    EXPECT_FALSE(overlay->panel().isOrderedIn());
    EXPECT_TRUE(overlay->panel().ignoresMouseEvents());
    EXPECT_EQ(overlay->refreshTier(), RefreshTier::paused);
    EXPECT_EQ(input().installedCount(), 0);
    EXPECT_EQ(dismissals, 0);
}

TEST_F(OverlayControllerTest, PresentWhileAMessageShowsGlidesThereAndShrinksLate)
{
    overlay->showMessage(OverlayMessage::result(QString(200, QChar(u'字'))), Point2 { 600, 400 }, true);
    const QSizeF messageSize = overlay->panelFrame().size();
    ASSERT_EQ(messageSize, panelSizeFor(OverlayShape::panel));
    frames(3);

    overlay->present(OverlayShape::capsule, Point2 { 500, 350 }, buttons({ "A", "B" }));
    EXPECT_EQ(overlay->surface().currentMessage(), std::nullopt);
    // Still the message's size while the surface morphs; the spring moves the panel.
    EXPECT_EQ(overlay->panelFrame().size(), messageSize);
    EXPECT_TRUE(static_cast<BlurSurface&>(overlay->surface()).isMorphing());
    EXPECT_EQ(overlay->refreshTier(), RefreshTier::active);
    frames(2);
    const QPointF early = panelCenter();
    EXPECT_LT(early.x(), 600);
    EXPECT_GT(early.x(), 500);

    clock().advance(259ms);
    EXPECT_EQ(overlay->panelFrame().size(), messageSize);
    clock().advance(1ms);
    EXPECT_EQ(overlay->panelFrame().size(), panelSizeFor(OverlayShape::capsule));

    // The spring arrives and the frames stop.
    frames(600);
    EXPECT_EQ(overlay->refreshTier(), RefreshTier::paused);
    EXPECT_NEAR(panelCenter().x(), 500, 0.5);
    EXPECT_NEAR(panelCenter().y(), 350, 0.5);
}

TEST_F(OverlayControllerTest, ShrinksCollapseToTheLastRequestAndGrowingIsImmediate)
{
    const QString longText(300, QChar(u'长'));
    overlay->showMessage(OverlayMessage::result(longText), Point2 { 600, 400 }, true);
    const QSizeF large = overlay->panelFrame().size();

    overlay->showMessage(OverlayMessage::result(QString(80, QChar(u'中'))), Point2 { 600, 400 }, true);
    const QSizeF medium = panelSizeFor(OverlayShape::panel);
    ASSERT_LT(medium.height(), large.height());
    clock().advance(100ms);
    overlay->showMessage(OverlayMessage::result(QStringLiteral("短")), Point2 { 600, 400 }, true);
    const QSizeF small = panelSizeFor(OverlayShape::panel);
    ASSERT_LT(small.height(), medium.height());

    // 0.26 s after the first shrink nothing happens: the second cancelled it.
    clock().advance(160ms);
    EXPECT_EQ(overlay->panelFrame().size(), large);
    clock().advance(100ms);
    EXPECT_EQ(overlay->panelFrame().size(), small);

    // Growing again is at once, and cancels a pending shrink.
    overlay->showMessage(OverlayMessage::result(QString(80, QChar(u'中'))), Point2 { 600, 400 }, true);
    overlay->showMessage(OverlayMessage::result(longText), Point2 { 600, 400 }, true);
    EXPECT_EQ(overlay->panelFrame().size(), large);
    clock().advance(1s);
    EXPECT_EQ(overlay->panelFrame().size(), large);
}

TEST_F(OverlayControllerTest, AMessageWithoutAnimationMorphsAtOnceAndStillShrinksLate)
{
    overlay->showMessage(OverlayMessage::result(QString(300, QChar(u'长'))), Point2 { 600, 400 }, true);
    const QSizeF large = overlay->panelFrame().size();
    overlay->showMessage(OverlayMessage::result(QStringLiteral("短")), Point2 { 600, 400 }, false);
    EXPECT_FALSE(static_cast<BlurSurface&>(overlay->surface()).isMorphing());
    EXPECT_EQ(overlay->panelFrame().size(), large);
    clock().advance(260ms);
    EXPECT_EQ(overlay->panelFrame().size(), panelSizeFor(OverlayShape::panel));
}

TEST_F(OverlayControllerTest, MessageAboveARectangleSitsTheGapAboveIt)
{
    const QRectF rect(300, 200, 100, 20); // y up: maxY 220
    overlay->showMessage(
        OverlayMessage::result(QStringLiteral("译文")), rect, 8, OverlayMessageTools::standard(true, true), false);
    const QSizeF preferred = overlay->surface().preferredSize(OverlayShape::panel);
    EXPECT_EQ(overlay->surface().messageTools(), OverlayMessageTools::standard(true, true));
    EXPECT_EQ(overlay->lastAnchor(), (Point2 { 350, 220 + 8 + preferred.height() / 2 }));
    // The visible panel's lower edge: the margin above the window's.
    EXPECT_DOUBLE_EQ(overlay->panelFrame().y() + OverlayController::panelMargin, 228);
}

// A panel put beside a window keeps its drawn part off the window: on the
// side with room for it, level with the commands it came from, else below or
// above it; held on the screen. Where no side has room: over the window's
// edge, right or left of it level with the commands, else at the screen's
// bottom or top, covering as little of the window as it can and never the
// commands.
TEST_F(OverlayControllerTest, APanelBesideAWindowKeepsItsDrawnPartOffTheWindow)
{
    // y up: a window's top() is its lower edge.
    const QRectF screen(0, 0, 1280, 800);
    // Commands 80 by 40 about a point.
    const auto around = [](double x, double y) { return QRectF(x - 40, y - 20, 80, 40); };
    struct Case {
        const char* name;
        OverlayBeside beside;
        QSizeF content;
        QPointF centre;
    };
    const Case cases[] = {
        // Room on the right: the drawn part 8 right of the window, level with the commands.
        { "room on the right", { QRectF(100, 100, 700, 600), around(150, 130) }, QSizeF(300, 60),
            QPointF(800 + 8 + 150, 130) },
        // None on the right: left of it.
        { "window at the right edge", { QRectF(500, 100, 780, 600), around(550, 130) }, QSizeF(300, 60),
            QPointF(500 - 8 - 150, 130) },
        // Level with the commands, but held on the screen: the frame's lower edge on the screen's.
        { "commands near the screen's foot", { QRectF(100, 10, 700, 600), around(150, 30) }, QSizeF(300, 60),
            QPointF(958, 58) },
        // Neither side has room: below, centred on the commands.
        { "wide window", { QRectF(20, 200, 1240, 580), around(300, 230) }, QSizeF(300, 60),
            QPointF(300, 200 - 8 - 30) },
        // Nor below: above.
        { "wide window low on the screen", { QRectF(20, 20, 1240, 600), around(300, 60) }, QSizeF(300, 60),
            QPointF(300, 620 + 8 + 30) },
        // No side has room (8 of the window's height would go under it below
        // or above), and on the left the panel would cover the commands:
        // right of the window against the screen's edge, level with them.
        { "no room anywhere", { QRectF(260, 100, 760, 600), around(300, 130) }, QSizeF(300, 80),
            QPointF(1280 - 178, 130) },
        // The commands on the window's right: left of it.
        { "no room, the commands on the right", { QRectF(280, 100, 760, 600), around(1000, 130) }, QSizeF(300, 80),
            QPointF(178, 130) },
        // A wide panel by a window at the screen's right edge would cover
        // commands at the window's foot on either side, level with them: at
        // the screen's top, on the left, where it covers less of the window.
        { "wide panel, window at the right edge", { QRectF(520, 100, 760, 600), QRectF(540, 110, 160, 80) },
            QSizeF(617, 189), QPointF(336.5, 677.5) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point2 anchor = OverlayController::anchorBeside(c.beside, c.content, screen);
        EXPECT_DOUBLE_EQ(anchor.x, c.centre.x());
        EXPECT_DOUBLE_EQ(anchor.y, c.centre.y());
        const QRectF frame(
            QPointF(anchor.x, anchor.y) - QPointF(c.content.width() / 2 + 28, c.content.height() / 2 + 28),
            c.content + QSizeF(56, 56));
        EXPECT_TRUE(screen.contains(frame));
        EXPECT_FALSE(frame.marginsRemoved(QMarginsF(28, 28, 28, 28)).intersects(c.beside.commands));
    }

    // On the overlay: every message placed for its size, at once (a larger
    // panel gliding there would sweep over the window), and clear of the
    // window while a smaller one waits to shrink.
    const QRectF window(100, 100, 700, 600);
    const OverlayBeside beside { window, QRectF(110, 110, 80, 40) };
    const QString small = QStringLiteral("剪贴板里没有图片");
    const QString large(200, QChar(u'长'));
    for (const QString& text : { small, large, small }) {
        SCOPED_TRACE(text.size());
        overlay->showMessageBeside(OverlayMessage::failure(text, false), beside, true);
        const auto drawn = [&] { return overlay->panelFrame().marginsRemoved(QMarginsF(28, 28, 28, 28)); };
        EXPECT_FALSE(drawn().intersects(window)) << "at once";
        frames(2);
        EXPECT_FALSE(drawn().intersects(window)) << "on its way";
        clock().advance(OverlayController::shrinkDelay);
        frames(120);
        EXPECT_FALSE(drawn().intersects(window)) << "at rest";
        EXPECT_GE(drawn().left(), window.right() + OverlayController::besideGap - OverlayController::settledDistance);
        EXPECT_EQ(overlay->surface().messageTools(), OverlayMessageTools::standard(false, false));
    }
    // The last panel, placed once its size had come down, lies the gap from the window.
    overlay->showMessageBeside(OverlayMessage::failure(small, false), beside, true);
    frames(120);
    EXPECT_NEAR(overlay->panelFrame().left() + 28, window.right() + OverlayController::besideGap,
        OverlayController::settledDistance);
}

// Input in the window a message was put beside dismisses it as input in
// another application does; it leaves everything else as it is.
TEST_F(OverlayControllerTest, InputInTheWindowBesideDismissesOnlyWhatWasPutBesideIt)
{
    const OverlayBeside beside { QRectF(300, 100, 760, 600), QRectF(310, 110, 80, 40) };
    const OverlayMessage message = OverlayMessage::failure(QStringLiteral("剪贴板里没有图片"), false);
    struct Case {
        const char* name;
        std::function<void()> show;
        bool dismisses;
    };
    const Case cases[] = {
        { "a message beside the window", [&] { overlay->showMessageBeside(message, beside, true); }, true },
        { "the same message pinned",
            [&] {
                overlay->showMessageBeside(message, beside, true);
                overlay->togglePinned();
            },
            false },
        { "a message at the pointer",
            [&] {
                overlay->showMessage(message, Point2 { 350, 130 }, true);
            },
            false },
        { "a capsule after the message",
            [&] {
                overlay->showMessageBeside(message, beside, true);
                overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A" }));
            },
            false },
        { "a message above a rectangle after it",
            [&] {
                overlay->showMessageBeside(message, beside, true);
                overlay->showMessage(
                    message, QRectF(300, 200, 100, 20), 8, OverlayMessageTools::standard(true, false), true);
            },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dismissals = 0;
        c.show();
        const OverlayState shown = overlay->state();
        overlay->inputInWindowBeside();
        EXPECT_EQ(overlay->state(), c.dismisses ? OverlayState::hidden : shown);
        EXPECT_EQ(dismissals, c.dismisses ? 1 : 0);
        if (overlay->isPinned()) {
            overlay->togglePinned();
        }
        overlay->dismiss();
    }
    // Hidden: nothing to dismiss, nothing reported.
    overlay->inputInWindowBeside();
    EXPECT_EQ(dismissals, 0);
}

TEST_F(OverlayControllerTest, OutsideInputDismissesUnlessPinnedSuspendedOursOrPosted)
{
    struct Case {
        const char* name;
        std::function<void(os::sim::SimInput&)> input;
        bool pinned = false;
        bool suspended = false;
        bool dismisses = false;
    };
    const Case cases[] = {
        { "left click elsewhere",
            [](auto& in) {
                in.leftMouseDown({ 10, 10 });
            },
            false, false, true },
        { "right click elsewhere", [](auto& in) { in.rightMouseDown(); }, false, false, true },
        { "key in another application", [](auto& in) { in.typeKey(os::KeyCodes::a); }, false, false, true },
        { "scrolling", [](auto& in) { in.scroll(); }, false, false, true },
        { "our own Ctrl+V", [](auto& in) { in.postMarkedChord(os::KeyCodes::v); } },
        { "a click on our own window",
            [](auto& in) {
                in.leftMouseDown({ 10, 10 }, Target::ours);
            } },
        { "a key to our own window", [](auto& in) { in.typeKey(os::KeyCodes::c, Target::ours); } },
        { "middle button", [](auto& in) { in.otherMouseDown(); } },
        { "a modifier", [](auto& in) { in.pressModifier(os::ModifierFlags::shift); } },
        { "mouse up alone",
            [](auto& in) {
                in.leftMouseUp({ 10, 10 });
            } },
        { "pinned",
            [](auto& in) {
                in.leftMouseDown({ 10, 10 });
            },
            true },
        { "suspended", [](auto& in) { in.typeKey(os::KeyCodes::a); }, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dismissals = 0;
        overlay->suspendsOutsideDismiss = c.suspended;
        overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A" }));
        if (c.pinned) {
            overlay->togglePinned();
        }
        c.input(input());
        EXPECT_EQ(overlay->state(), c.dismisses ? OverlayState::hidden : OverlayState::visible);
        EXPECT_EQ(dismissals, c.dismisses ? 1 : 0);
        overlay->suspendsOutsideDismiss = false;
        overlay->dismiss();
    }

    // Hidden: no monitor, nothing reported.
    input().typeKey(os::KeyCodes::a);
    EXPECT_EQ(dismissals, 0);
}

TEST_F(OverlayControllerTest, AWriteBackPasteUnderAMessageLeavesItUpAndTheNextKeyDismisses)
{
    overlay->showMessage(OverlayMessage::working(QStringLiteral("改写中…")), Point2 { 500, 300 }, false);
    overlay->workStarted();
    // The paste of the write-back: Ctrl down, V down and up, Ctrl up.
    input().pressModifier(os::ModifierFlags::control);
    input().postMarkedChord(os::KeyCodes::v);
    input().releaseModifier(os::ModifierFlags::control);
    EXPECT_EQ(overlay->state(), OverlayState::working);
    EXPECT_EQ(dismissals, 0);
    input().typeKey(os::KeyCodes::a);
    EXPECT_EQ(overlay->state(), OverlayState::hidden);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(OverlayControllerTest, PressesInTheTransparentMarginCountAsOutside)
{
    overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A" }));
    mouse(QEvent::MouseButtonPress, QPoint(3, 3), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(overlay->state(), OverlayState::hidden);
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(menusOpened, 0);

    overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A" }));
    overlay->togglePinned();
    mouse(QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(3, 3), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(overlay->state(), OverlayState::visible);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(OverlayControllerTest, ButtonsTapAndARightClickOpensTheMenu)
{
    overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A", "B" }));
    const auto a = pointOf(QStringLiteral("A"));
    const auto b = pointOf(QStringLiteral("B"));
    ASSERT_TRUE(a && b);
    click(*a);
    EXPECT_EQ(taps, QStringList { QStringLiteral("A") });

    // Press on one button, release on the other: no tap.
    mouse(QEvent::MouseButtonPress, *a, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, *b, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(taps.size(), 1);

    mouse(QEvent::MouseButtonPress, *b, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(overlay->state(), OverlayState::menuOpen);
    EXPECT_EQ(menusOpened, 1);
    EXPECT_EQ(taps.size(), 1);
}

TEST_F(OverlayControllerTest, NavigationKeepsAtMostTwoLevelsAndReturnsToTheCapsule)
{
    overlay->expandActions(buttons({ "X" }));
    EXPECT_EQ(overlay->state(), OverlayState::hidden);
    EXPECT_FALSE(overlay->popNavigation());

    overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A", "B" }));
    overlay->expandActions(buttons({ "L1" }));
    EXPECT_TRUE(overlay->surface().action(QStringLiteral("L1")));
    overlay->expandActions(buttons({ "L2" }));
    overlay->expandActions(buttons({ "L3" }));
    EXPECT_TRUE(overlay->surface().action(QStringLiteral("L3")));

    EXPECT_TRUE(overlay->popNavigation());
    EXPECT_TRUE(overlay->surface().action(QStringLiteral("L1")));
    EXPECT_FALSE(overlay->surface().action(QStringLiteral("L3")));
    EXPECT_TRUE(overlay->popNavigation());
    EXPECT_TRUE(overlay->surface().action(QStringLiteral("A")));
    EXPECT_FALSE(overlay->surface().action(QStringLiteral("L1")));
    clock().advance(300ms);
    EXPECT_EQ(overlay->panelFrame().size(), panelSizeFor(OverlayShape::capsule));
    EXPECT_FALSE(overlay->popNavigation());
}

TEST_F(OverlayControllerTest, ADraggedPanelKeepsItsPlaceForMessagesButNotForANewCapsule)
{
    overlay->showMessage(OverlayMessage::result(QStringLiteral("结果")), Point2 { 600, 400 }, false);
    frames(3);
    const auto handle = dragHandlePoint();
    ASSERT_TRUE(handle);
    const QPointF before = panelCenter();

    mouse(QEvent::MouseButtonPress, *handle, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, *handle, Qt::NoButton, Qt::LeftButton, QPointF(3, -3));
    EXPECT_EQ(panelCenter(), before);
    // 40 right and 30 up on the screen (y down there).
    mouse(QEvent::MouseMove, *handle, Qt::NoButton, Qt::LeftButton, QPointF(40, -30));
    EXPECT_EQ(panelCenter(), before + QPointF(40, 30));
    EXPECT_EQ(overlay->refreshTier(), RefreshTier::paused);
    mouse(QEvent::MouseButtonRelease, *handle, Qt::NoButton, Qt::NoButton, QPointF(40, -30));
    EXPECT_TRUE(taps.isEmpty());
    EXPECT_EQ(overlay->springPosition(), (Point2 { before.x() + 40, before.y() + 30 }));

    overlay->showMessage(OverlayMessage::result(QStringLiteral("新的结果")), Point2 { 100, 100 }, false);
    EXPECT_EQ(overlay->lastAnchor(), (Point2 { before.x() + 40, before.y() + 30 }));
    overlay->expandActions(buttons({ "G" }));
    EXPECT_EQ(overlay->lastAnchor(), (Point2 { before.x() + 40, before.y() + 30 }));

    overlay->present(OverlayShape::capsule, Point2 { 300, 200 }, buttons({ "A" }));
    EXPECT_EQ(overlay->lastAnchor(), (Point2 { 300, 200 }));
    frames(600);
    EXPECT_NEAR(panelCenter().x(), 300, 0.5);
}

TEST_F(OverlayControllerTest, PinningHoldsThePlaceUntilANewCapsuleOrAWorkingNote)
{
    EXPECT_TRUE(overlay->togglePinned());
    EXPECT_FALSE(overlay->togglePinned());

    struct Case {
        const char* name;
        std::function<void(OverlayController&)> next;
        bool staysPinned;
    };
    const Case cases[] = {
        { "result",
            [](auto& o) {
                o.showMessage(OverlayMessage::result(QStringLiteral("r")), Point2 { 1, 1 }, true);
            },
            true },
        { "retryable failure",
            [](auto& o) {
                o.showMessage(OverlayMessage::failure(QStringLiteral("f"), true), Point2 { 1, 1 }, true);
            },
            true },
        { "failure without retry",
            [](auto& o) {
                o.showMessage(OverlayMessage::failure(QStringLiteral("f"), false), Point2 { 1, 1 }, true);
            },
            false },
        { "working",
            [](auto& o) {
                o.showMessage(OverlayMessage::working(QStringLiteral("w")), Point2 { 1, 1 }, true);
            },
            false },
        { "working in a capture session",
            [](auto& o) {
                o.showMessage(OverlayMessage::working(QStringLiteral("w")), QRectF(1, 1, 10, 10), 4,
                    OverlayMessageTools::captureSession(), true);
            },
            true },
        { "new capsule",
            [](auto& o) {
                o.present(OverlayShape::capsule, Point2 { 1, 1 }, buttons({ "A" }));
            },
            false },
        { "dismissed", [](auto& o) { o.dismiss(); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overlay->showMessage(OverlayMessage::result(QStringLiteral("结果")), Point2 { 600, 400 }, false);
        ASSERT_TRUE(overlay->togglePinned());
        const QPointF pinnedAt = panelCenter();
        c.next(*overlay);
        EXPECT_EQ(overlay->isPinned(), c.staysPinned);
        if (c.staysPinned) {
            EXPECT_EQ(overlay->lastAnchor(), (Point2 { pinnedAt.x(), pinnedAt.y() }));
        }
        overlay->dismiss();
    }
}

TEST_F(OverlayControllerTest, HoverHintsComeAfterRestOnUnlabelledButtonsOnly)
{
    overlay->present(OverlayShape::capsule, Point2 { 400, 300 },
        { button(QStringLiteral("A")), button(QStringLiteral("L"), true), button(QStringLiteral("B")) });
    const auto a = pointOf(QStringLiteral("A"));
    const auto labelled = pointOf(QStringLiteral("L"));
    const auto b = pointOf(QStringLiteral("B"));
    ASSERT_TRUE(a && labelled && b);

    hover(*a);
    clock().advance(300ms);
    hover(*a); // a move on the same button starts the delay again
    clock().advance(300ms);
    EXPECT_FALSE(overlay->hintActionID());
    clock().advance(100ms);
    ASSERT_EQ(overlay->hintActionID(), QStringLiteral("A"));
    ASSERT_TRUE(overlay->hintWindow());
    EXPECT_TRUE(overlay->hintWindow()->isVisible());
    EXPECT_EQ(overlay->hintWindow()->text(), button(QStringLiteral("A")).hoverText());
    // Centred 6 points below the button it names (y down on the window
    // system's side), not below the whole overlay.
    auto expectBelow = [&](const QString& id) {
        SCOPED_TRACE(id.toStdString());
        const QRect buttonRect = buttonOnScreen(id);
        const QRect hintOnScreen = overlay->hintWindow()->geometry();
        ASSERT_FALSE(buttonRect.isEmpty());
        EXPECT_LE(std::abs(hintOnScreen.top() - (buttonRect.bottom() + 1 + 6)), 1);
        EXPECT_LE(std::abs(hintOnScreen.center().x() - buttonRect.center().x()), 1);
    };
    expectBelow(QStringLiteral("A"));

    // The shown hint stays while the pointer stays; a labelled button has none.
    hover(*a);
    EXPECT_TRUE(overlay->hintWindow()->isVisible());
    hover(*labelled);
    EXPECT_FALSE(overlay->hintWindow()->isVisible());
    clock().advance(1s);
    EXPECT_FALSE(overlay->hintActionID());

    // Switching hints off hides a shown one at once and shows no more.
    hover(*b);
    clock().advance(400ms);
    EXPECT_EQ(overlay->hintActionID(), QStringLiteral("B"));
    expectBelow(QStringLiteral("B"));
    overlay->setShowsHoverHint(false);
    EXPECT_FALSE(overlay->hintWindow()->isVisible());
    hover(*a);
    clock().advance(1s);
    EXPECT_FALSE(overlay->hintActionID());

    // A pending hint dies with the overlay's dismissal.
    overlay->setShowsHoverHint(true);
    hover(*a);
    overlay->dismiss();
    clock().advance(1s);
    EXPECT_FALSE(overlay->hintActionID());
}

TEST_F(OverlayControllerTest, RestyleKeepsTheSurfaceForTheSameKindOnly)
{
    overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A" }));
    const QPointer<QWidget> before = overlay->surface().widget();

    UserDefaults stored;
    OverlayStyle accent = OverlayGeometry::style();
    accent.accent = OverlayStyle::Accent::blue;
    overlay->apply(accent, stored);
    EXPECT_EQ(overlay->surface().widget(), before);
    EXPECT_EQ(OverlayGeometry::style(), accent);
    EXPECT_EQ(OverlayStyleSetting::load(stored), accent);
    EXPECT_TRUE(overlay->surface().action(QStringLiteral("A")));

    overlay->togglePinned();
    OverlayStyle card = accent;
    card.surface = OverlayStyle::Surface::card;
    overlay->apply(card, stored);
    EXPECT_TRUE(before.isNull());
    EXPECT_FALSE(overlay->surface().action(QStringLiteral("A")));
    EXPECT_EQ(overlay->surface().widget()->parentWidget(), &overlay->contentView());
    EXPECT_EQ(overlay->surface().widget()->size(), overlay->contentView().size());

    // Glass is drawn as card here: the same kind.
    const QPointer<QWidget> cardSurface = overlay->surface().widget();
    OverlayStyle glass = card;
    glass.surface = OverlayStyle::Surface::glass;
    overlay->apply(glass, stored);
    EXPECT_EQ(OverlayStyleSetting::load(stored), glass);
    EXPECT_EQ(overlay->surface().widget(), cardSurface);
}

TEST_F(OverlayControllerTest, PauseHidesAndResumeShowsOnlyWhatWasOnScreen)
{
    overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A" }));
    overlay->pause();
    EXPECT_EQ(overlay->state(), OverlayState::paused);
    EXPECT_FALSE(overlay->panel().isOrderedIn());
    EXPECT_EQ(input().installedCount(), 0);

    overlay->present(OverlayShape::capsule, Point2 { 700, 500 }, buttons({ "N" }));
    EXPECT_TRUE(overlay->surface().action(QStringLiteral("N")));
    EXPECT_EQ(panelCenter(), QPointF(700, 500));
    EXPECT_FALSE(overlay->panel().isOrderedIn());

    overlay->resume();
    EXPECT_EQ(overlay->state(), OverlayState::visible);
    EXPECT_TRUE(overlay->panel().isOrderedIn());
    EXPECT_FALSE(overlay->panel().ignoresMouseEvents());

    overlay->dismiss();
    overlay->pause();
    overlay->resume();
    EXPECT_EQ(overlay->state(), OverlayState::hidden);
    EXPECT_FALSE(overlay->panel().isOrderedIn());
}

TEST_F(OverlayControllerTest, FinishedWorkCoolsDownThenHidesWithoutReporting)
{
    overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A" }));
    overlay->workStarted();
    EXPECT_EQ(overlay->state(), OverlayState::working);
    EXPECT_EQ(overlay->panelFrame().size(), panelSizeFor(OverlayShape::panel));
    overlay->workFinished();
    EXPECT_EQ(overlay->state(), OverlayState::cooldown);
    EXPECT_EQ(overlay->refreshTier(), RefreshTier::paused);
    clock().advance(349ms);
    EXPECT_TRUE(overlay->panel().isOrderedIn());
    clock().advance(1ms);
    EXPECT_EQ(overlay->state(), OverlayState::hidden);
    EXPECT_FALSE(overlay->panel().isOrderedIn());
    EXPECT_EQ(dismissals, 0);

    // A dismissal during the cooldown cancels the timer.
    overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A" }));
    overlay->workStarted();
    overlay->workFinished();
    overlay->dismiss();
    overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A" }));
    clock().advance(1s);
    EXPECT_EQ(overlay->state(), OverlayState::visible);
}

TEST_F(OverlayControllerTest, TheSpringKeepsThePanelInsideTheVisibleFrame)
{
    // The simulated screen: 1440 × 900 with a 25-point panel at the top.
    overlay->present(OverlayShape::capsule, Point2 { 1430, 890 }, buttons({ "A" }));
    const QSizeF size = overlay->panelFrame().size();
    frames(2);
    EXPECT_DOUBLE_EQ(overlay->panelFrame().right(), 1440);
    EXPECT_DOUBLE_EQ(overlay->panelFrame().bottom(), 875); // y up: bottom() is the top edge
    EXPECT_EQ(overlay->panelFrame().size(), size);
}

// Each place the window takes is one it may be clicked in: by the screen's
// edge a capsule shows where it stays, from its first frame on, and a panel
// that grows there grows inside the screen. Under load the next frame may
// come late, and a click aimed at a button of a capsule shown partly off the
// screen would meet another button once it was brought back.
TEST_F(OverlayControllerTest, ByTheScreensEdgeTheWindowIsOnlyEverPlacedOnTheScreenWhereItThenStays)
{
    struct Placements : QObject {
        QList<QRect> seen;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            const auto* window = static_cast<QWidget*>(watched);
            if (window->isVisible()
                && (event->type() == QEvent::Move || event->type() == QEvent::Resize
                    || event->type() == QEvent::Show)) {
                seen.append(window->geometry());
            }
            return false;
        }
    } placements;
    overlay->panel().installEventFilter(&placements);
    const QRect screen
        = os::current().screens().toTopLeft(os::current().screens().mainScreen()->visibleFrame).toAlignedRect();

    struct Case {
        const char* name;
        Point2 anchor;
        std::optional<QString> message; // grown into once the capsule shows
    };
    const Case cases[] = {
        { "left edge", Point2 { 12, 400 }, std::nullopt },
        { "right edge", Point2 { 1434, 400 }, std::nullopt },
        { "under the top panel (y up)", Point2 { 700, 890 }, std::nullopt },
        { "a corner", Point2 { 3, 4 }, std::nullopt },
        { "a result grown at the right edge", Point2 { 1434, 400 },
            QStringLiteral("A result long enough to make the panel much wider than the capsule it grows from.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overlay->dismiss();
        frames(60);
        placements.seen.clear();

        overlay->present(OverlayShape::capsule, c.anchor, buttons({ "A", "B", "C" }));
        const QRectF shown = overlay->panelFrame();
        if (c.message) {
            frames(1);
            overlay->showMessage(OverlayMessage::result(*c.message), c.anchor, false);
        }
        const QRectF grown = overlay->panelFrame();
        frames(120);
        const auto text = [](const QRect& r) {
            return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "×"
                + std::to_string(r.height());
        };
        ASSERT_FALSE(placements.seen.isEmpty());
        for (const QRect& placed : std::as_const(placements.seen)) {
            EXPECT_TRUE(screen.contains(placed)) << "placed at " << text(placed);
        }
        EXPECT_EQ(text((c.message ? grown : shown).toRect()), text(overlay->panelFrame().toRect()));
    }
}

TEST_F(OverlayControllerTest, PendingWorkOfAGoneControllerDoesNothing)
{
    overlay->showMessage(OverlayMessage::result(QString(300, QChar(u'长'))), Point2 { 600, 400 }, true);
    overlay->showMessage(OverlayMessage::result(QStringLiteral("短")), Point2 { 600, 400 }, true);
    overlay->workStarted();
    overlay->workFinished();
    const auto a = pointOf(QStringLiteral("tool.copy"));
    overlay.reset();
    EXPECT_EQ(input().installedCount(), 0);
    clock().advance(2s);
    input().leftMouseDown({ 1, 1 });
    EXPECT_EQ(dismissals, 0);
    (void)a;
}

} // namespace

TEST_F(OverlayControllerTest, OffTheScreenAWhileItGivesBackItsSurfaceAndBuildsItAgainWhenPresented)
{
    overlay->showMessage(OverlayMessage::result(QStringLiteral("请把报告发给我")), Point2 { 600, 400 }, false);
    const QPointer<QWidget> drawn = overlay->surface().widget();
    overlay->dismiss();
    ASSERT_TRUE(overlay->surface().currentMessage());

    clock().advance(OverlayController::restAfter - 1ms);
    EXPECT_EQ(overlay->surface().widget(), drawn);
    clock().advance(1ms);
    EXPECT_TRUE(drawn.isNull());
    EXPECT_FALSE(overlay->surface().currentMessage());
    EXPECT_EQ(overlay->surface().widget()->parentWidget(), &overlay->contentView());
    EXPECT_EQ(overlay->surface().widget()->size(), overlay->contentView().size());

    overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A" }));
    EXPECT_TRUE(overlay->panel().isOrderedIn());
    EXPECT_EQ(overlay->panelFrame().size(), panelSizeFor(OverlayShape::capsule));
    const auto a = pointOf(QStringLiteral("A"));
    ASSERT_TRUE(a);
    click(*a);
    EXPECT_EQ(taps, QStringList { QStringLiteral("A") });

    overlay->showMessage(OverlayMessage::result(QStringLiteral("再来一次")), Point2 { 600, 400 }, false);
    ASSERT_TRUE(overlay->surface().currentMessage());
    EXPECT_EQ(overlay->surface().currentMessage()->text(), QStringLiteral("再来一次"));
}

TEST_F(OverlayControllerTest, TheRestCountsFromTheLastHidingAndNeverEmptiesAPausedOverlay)
{
    overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A" }));
    const QPointer<QWidget> drawn = overlay->surface().widget();
    overlay->dismiss();
    clock().advance(OverlayController::restAfter / 2);
    overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "A" }));
    clock().advance(OverlayController::restAfter);
    EXPECT_EQ(overlay->surface().widget(), drawn);
    overlay->dismiss();
    clock().advance(OverlayController::restAfter / 2);
    EXPECT_EQ(overlay->surface().widget(), drawn);

    // Paused, the overlay keeps what resuming shows again.
    overlay->present(OverlayShape::capsule, Point2 { 400, 300 }, buttons({ "B" }));
    overlay->pause();
    clock().advance(OverlayController::restAfter * 2);
    overlay->rest();
    EXPECT_EQ(overlay->surface().widget(), drawn);
    overlay->resume();
    EXPECT_TRUE(overlay->panel().isOrderedIn());
    EXPECT_TRUE(overlay->surface().action(QStringLiteral("B")));
}
