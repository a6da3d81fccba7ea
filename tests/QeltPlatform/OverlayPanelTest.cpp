#include "QeltPlatform/overlay/OverlayPanel.h"

#include "QeltPlatform/overlay/OverlayTextViews.h"

#include "OverlayFixture.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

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
        OverlayPanel panel(c.frame);
        panel.clampToScreen(c.point);
        EXPECT_EQ(panel.frame(), QRectF(c.expectedOrigin, c.frame.size()));
    }

    screens.list.clear();
    OverlayPanel lonely(QRectF(-500, -500, 100, 100));
    lonely.clampToScreen(Point2 { 0, 0 });
    EXPECT_EQ(lonely.frame(), QRectF(-500, -500, 100, 100));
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

TEST_F(OverlayPanelTest, TakesTheKeyboardOnlyForAPressIntoSelectableText)
{
    OverlayPanel panel(QRectF(100, 100, 300, 200));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* plain = new QWidget;
    plain->setFixedHeight(60);
    auto* text = new OverlaySelectableTextField;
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

    QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, plain->mapTo(&panel, QPoint(5, 5)));
    EXPECT_FALSE(panel.acceptsFocus());
    EXPECT_TRUE(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, text->mapTo(&panel, QPoint(5, 5)));
    EXPECT_TRUE(panel.acceptsFocus());
    EXPECT_FALSE(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    // Ordered out, it goes back to leaving the keyboard alone.
    panel.orderOut();
    EXPECT_FALSE(panel.acceptsFocus());
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(panel.isVisible());
}

} // namespace
