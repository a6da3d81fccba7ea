#include "QeltPlatform/overlay/OverlayPanel.h"

#include "QeltPlatform/overlay/OverlayContentView.h"
#include "QeltPlatform/overlay/OverlayTextViews.h"

#include "OverlayFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <vector>

using namespace qelt;

namespace
{

class OverlayPanelTest : public test::OverlayTest
{
};

TEST_F(OverlayPanelTest, ClampingKeepsThePanelInTheVisibleFrameOfItsScreen)
{
    // Two screens side by side: the primary 1440 × 900 with a 25-point top
    // panel, and a second one 1000 × 800 to its right whose dock takes 40
    // points at the bottom.
    auto& screens = desktop->simScreens();
    screens.list.append(
        os::ScreenInfo { QRectF(1440, 0, 1000, 800), QRectF(1440, 40, 1000, 760), 1, QStringLiteral("sim-2") });
    struct Case {
        const char* name;
        QRectF frame;
        Point2 point;
        QPointF expectedOrigin;
    };
    const Case cases[] = {
        { "inside stays", QRectF(100, 100, 200, 100), Point2 { 200, 150 }, QPointF(100, 100) },
        { "over the top panel", QRectF(100, 820, 200, 100), Point2 { 200, 870 }, QPointF(100, 775) },
        { "past the left edge", QRectF(-50, 100, 200, 100), Point2 { 50, 150 }, QPointF(0, 100) },
        { "second screen's dock", QRectF(1500, 0, 200, 100), Point2 { 1600, 50 }, QPointF(1500, 40) },
        { "second screen's right edge", QRectF(2400, 300, 200, 100), Point2 { 2430, 350 }, QPointF(2240, 300) },
        { "larger than the screen: right and top inside", QRectF(0, 0, 1600, 1000), Point2 { 700, 450 },
            QPointF(-160, -125) },
        { "on no screen: the main one", QRectF(5000, 5000, 200, 100), Point2 { 5100, 5050 }, QPointF(1240, 775) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverlayPanel::heldOnScreen(c.frame, c.point), QRectF(c.expectedOrigin, c.frame.size()));
    }

    screens.list.clear();
    EXPECT_EQ(OverlayPanel::heldOnScreen(QRectF(-500, -500, 100, 100), Point2 { 0, 0 }), QRectF(-500, -500, 100, 100));
}

// Qt announces each widget shown or hidden to assistive technology before the
// window reaches the screen; the overlay's own widgets are announced on the
// next pass of the event loop instead, in their order, and only while they
// exist. The overlay's window, and any other window's widgets, at once.
TEST_F(OverlayPanelTest, ItsWidgetsAreAnnouncedAfterItsWindowOnTheNextPass)
{
    using Heard = std::pair<QObject*, QAccessible::Event>;
    static std::vector<Heard> heard;
    heard.clear();
    // As when assistive technology listens; the offscreen platform's own
    // accessibility does nothing with what it is told.
    QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    ASSERT_NE(platform, nullptr);
    const bool wasActive = platform->isActive();
    platform->setActive(true);
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        if (event->type() == QAccessible::ObjectShow || event->type() == QAccessible::ObjectHide) {
            heard.emplace_back(event->object(), event->type());
        }
    });
    {
        OverlayPanel panel(QRectF(100, 100, 200, 40));
        auto* first = new QLabel(QStringLiteral("first"), &panel);
        auto* second = new QLabel(QStringLiteral("second"), &panel);
        QWidget other;
        auto* otherLabel = new QLabel(QStringLiteral("other"), &other);

        panel.show();
        EXPECT_EQ(heard, (std::vector<Heard> { { &panel, QAccessible::ObjectShow } }));
        other.show();
        EXPECT_EQ(heard.size(), 3U);
        EXPECT_TRUE(std::ranges::count(heard, Heard { otherLabel, QAccessible::ObjectShow }) == 1);
        heard.clear();
        QCoreApplication::processEvents();
        EXPECT_EQ(
            heard, (std::vector<Heard> { { first, QAccessible::ObjectShow }, { second, QAccessible::ObjectShow } }));

        // A widget gone before the next pass is not announced.
        heard.clear();
        panel.hide();
        delete second;
        EXPECT_EQ(heard, (std::vector<Heard> { { &panel, QAccessible::ObjectHide } }));
        QCoreApplication::processEvents();
        EXPECT_EQ(
            heard, (std::vector<Heard> { { &panel, QAccessible::ObjectHide }, { first, QAccessible::ObjectHide } }));
    }
    QAccessible::installUpdateHandler(before);
    platform->setActive(wasActive);
}

TEST_F(OverlayPanelTest, MovingAndResizingKeepTheCentre)
{
    OverlayPanel panel(QRectF(QPointF(0, 0), OverlayPanel::defaultSize));
    panel.move(Point2 { 300.5, 200.25 });
    EXPECT_EQ(panel.center(), (Point2 { 300.5, 200.25 }));
    EXPECT_EQ(panel.frame().size(), QSizeF(120, 120));
    // The window system gets the frame in its top-left space (the screen is 900 high).
    EXPECT_EQ(panel.geometry(), QRect(241, 900 - 260, 120, 120));

    panel.resize(QSizeF(200, 60), false);
    EXPECT_EQ(panel.center(), (Point2 { 300.5, 200.25 }));
    EXPECT_EQ(panel.frame().size(), QSizeF(200, 60));

    panel.resize(QSizeF(100, 100), true);
    clock().advance(std::chrono::milliseconds(110));
    EXPECT_GT(panel.frame().width(), 100);
    EXPECT_LT(panel.frame().width(), 200);
    clock().advance(std::chrono::milliseconds(120));
    EXPECT_EQ(panel.frame().size(), QSizeF(100, 100));
    EXPECT_EQ(panel.center(), (Point2 { 300.5, 200.25 }));
}

// The panel leaves the keyboard with the user's document whatever is clicked
// in it, its text included; the text is still selected with the mouse. (The
// offscreen platform makes every window it shows the focus window: the real
// program's test on X11 watches the keyboard itself.)
TEST_F(OverlayPanelTest, NeverTakesTheKeyboardNotEvenForAClickIntoItsText)
{
    OverlayPanel panel(QRectF(100, 100, 300, 200));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* plain = new QWidget;
    plain->setFixedHeight(60);
    auto* text = new OverlaySelectableTextField;
    text->setStyledText(StyledText::plain(QStringLiteral("Please send the report by Friday."), {}));
    layout->addWidget(plain);
    layout->addWidget(text);
    panel.setContentView(content);

    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.ignoresMouseEvents());
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowTransparentForInput));

    panel.setIgnoresMouseEvents(false);
    EXPECT_FALSE(panel.windowFlags().testFlag(Qt::WindowTransparentForInput));
    panel.orderFront();
    ASSERT_TRUE(panel.windowHandle());
    EXPECT_TRUE(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(panel.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));

    QWindow* window = panel.windowHandle();
    const QPoint from = text->viewport()->mapTo(&panel, QPoint(2, 6));
    const QPoint to = text->viewport()->mapTo(&panel, QPoint(60, 6));
    for (const QPoint& point : { plain->mapTo(&panel, QPoint(5, 5)), from }) {
        QTest::mouseClick(window, Qt::LeftButton, {}, point);
        EXPECT_TRUE(window->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) << point.x() << "," << point.y();
        EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) << point.x() << "," << point.y();
    }
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    EXPECT_FALSE(text->textCursor().selectedText().isEmpty()) << "the text is not selected with the mouse";
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    panel.orderOut();
    EXPECT_FALSE(panel.isVisible());
}

} // namespace

namespace
{

// A content view in its panel with hit tests over plain regions: buttons A
// (x 10–59) and B (x 60–109), the top 20 points a drag handle, the visible
// content the rectangle 10, 10, 180 × 80; every report recorded in order.
class OverlayContentViewTest : public test::OverlayTest
{
protected:
    OverlayContentViewTest()
        : panel(QRectF(300, 300, 200, 100))
    {
        view = new OverlayContentView;
        panel.setContentView(view);
        view->actionHitTest = [](const QPoint& p) -> std::optional<QString> {
            if (p.x() >= 10 && p.x() < 60) {
                return QStringLiteral("A");
            }
            if (p.x() >= 60 && p.x() < 110) {
                return QStringLiteral("B");
            }
            return std::nullopt;
        };
        view->dragHitTest = [](const QPoint& p) { return p.y() < 20; };
        view->contentHitTest = [](const QPoint& p) { return QRect(10, 10, 180, 80).contains(p); };
        view->onEvent = [this](const OverlayEvent& e) {
            log << (e.is(OverlayEvent::Simple::pressDown)      ? "down"
                    : e.is(OverlayEvent::Simple::pressUp)      ? "up"
                    : e.is(OverlayEvent::Simple::contextClick) ? "context"
                                                               : "?");
        };
        view->onHighlight = [this](const std::optional<QString>& id) { log << "hl:" + id.value_or("-"); };
        view->onActionTap = [this](const QString& id) { log << "tap:" + id; };
        view->onDragMoved = [this] { log << "moved"; };
        view->onOutsideTap = [this] { log << "outside"; };
    }

    // The screen position (y down) of a point of the view where the panel was
    // at the press, shifted by the pointer's travel.
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held, QPoint travel = {})
    {
        const QPointF global = QPointF(os::current().screens().toTopLeft(start).topLeft()) + QPointF(at + travel);
        const QPointF local = global - os::current().screens().toTopLeft(panel.frame()).topLeft();
        QMouseEvent event(type, local, local, global, button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }

    OverlayPanel panel;
    OverlayContentView* view = nullptr;
    QRectF start { 300, 300, 200, 100 };
    QStringList log;
};

TEST_F(OverlayContentViewTest, MovesReportTheButtonEveryTimeAndLeavingReportsNone)
{
    send(QEvent::MouseMove, QPoint(20, 50), Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseMove, QPoint(25, 50), Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseMove, QPoint(70, 50), Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseMove, QPoint(150, 50), Qt::NoButton, Qt::NoButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    EXPECT_EQ(log, (QStringList { "hl:A", "hl:A", "hl:B", "hl:-", "hl:-" }));
}

TEST_F(OverlayContentViewTest, PressesReleasesDragsAndOutsideTaps)
{
    struct Case {
        const char* name;
        QPoint press;
        Qt::MouseButton button;
        QPoint travel; // before the release
        QPoint release;
        QStringList expected;
        QPointF panelMoved {};
    };
    const Case cases[] = {
        { "tap", QPoint(20, 50), Qt::LeftButton, {}, QPoint(22, 50), { "hl:A", "down", "up", "tap:A", "hl:-" } },
        { "released on another button", QPoint(20, 50), Qt::LeftButton, {}, QPoint(70, 50),
            { "hl:A", "down", "up", "hl:-" } },
        { "3 points on a handle is no drag", QPoint(20, 15), Qt::LeftButton, QPoint(3, -3), QPoint(20, 15),
            { "hl:A", "down", "up", "tap:A", "hl:-" } },
        { "4 points on a handle drags", QPoint(20, 15), Qt::LeftButton, QPoint(4, 0), QPoint(20, 15),
            { "hl:A", "down", "hl:-", "moved", "up", "hl:-" }, QPointF(4, 0) },
        { "far off a button that is no handle", QPoint(20, 50), Qt::LeftButton, QPoint(0, 60), QPoint(20, 50),
            { "hl:A", "down", "up", "tap:A", "hl:-" } },
        { "left press in the margin", QPoint(3, 3), Qt::LeftButton, {}, QPoint(3, 3), { "outside", "up", "hl:-" } },
        { "right press in the margin", QPoint(195, 95), Qt::RightButton, {}, {}, { "outside" } },
        { "right press on a button", QPoint(20, 50), Qt::RightButton, {}, {}, { "context" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        panel.setFrame(start);
        send(QEvent::MouseButtonPress, c.press, c.button, c.button);
        if (!c.travel.isNull()) {
            send(QEvent::MouseMove, c.press, Qt::NoButton, c.button, c.travel);
        }
        if (c.button == Qt::LeftButton) {
            send(QEvent::MouseButtonRelease, c.release, c.button, Qt::NoButton, c.travel);
        }
        EXPECT_EQ(log, c.expected);
        // y up: the pointer's travel downwards on the screen moves the panel down.
        EXPECT_EQ(panel.frame().topLeft(), start.topLeft() + QPointF(c.panelMoved.x(), -c.panelMoved.y()));
    }
}

} // namespace
