#include "QeltPlatform/overlay/BlurSurface.h"

#include "QeltPlatform/overlay/OverlayActionBar.h"

#include "OverlayFixture.h"

using namespace qelt;
using namespace std::chrono_literals;
using Surface = OverlayStyle::Surface;
using Shadow = BlurSurface::Shadow;

namespace
{

class BlurSurfaceTest : public test::OverlayTest
{
protected:
    static QList<OverlayAction> actions(int n)
    {
        QList<OverlayAction> list;
        for (int i = 0; i < n; ++i) {
            list.append(OverlayAction { QStringLiteral("A%1").arg(i), QStringLiteral("sparkles"), QStringLiteral("x"),
                std::nullopt, false, false, false, std::nullopt });
        }
        return list;
    }
};

TEST_F(BlurSurfaceTest, TheFactoryAlwaysMakesTheBlurSurface)
{
    EXPECT_FALSE(GlassSurfaceFactory::isLiquidGlassAvailable());
    for (Surface surface : OverlayStyle::allSurfaces()) {
        OverlayStyle style;
        style.surface = surface;
        auto made = GlassSurfaceFactory::make(style, QRect(0, 0, 120, 120));
        EXPECT_NE(dynamic_cast<BlurSurface*>(made.get()), nullptr);
        EXPECT_EQ(made->widget()->size(), QSize(120, 120));
    }
}

TEST_F(BlurSurfaceTest, ShadowAndPaperFollowStyleAndShape)
{
    struct Case {
        Surface surface;
        OverlayShape shape;
        bool paper;
        Shadow shadow;
    };
    const Case cases[] = {
        { Surface::paper, OverlayShape::panel, true, { 0.22f, 18, 5 } },
        { Surface::paper, OverlayShape::capsule, true, { 0.18f, 8, 2 } },
        { Surface::card, OverlayShape::panel, false, { 0.18f, 8, 2 } },
        { Surface::glass, OverlayShape::panel, false, { 0.18f, 8, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << OverlayStyle::rawValue(c.surface).toStdString() << " "
                                        << (c.shape == OverlayShape::panel ? "panel" : "capsule"));
        setSurface(c.surface);
        BlurSurface surface(QRect(0, 0, 480, 400));
        surface.morph(c.shape, false);
        EXPECT_EQ(surface.showsPaper(), c.paper);
        EXPECT_EQ(surface.shadow(), c.shadow);
        EXPECT_EQ(surface.cornerRadius(), OverlayGeometry::cornerRadius(c.shape));
    }
}

TEST_F(BlurSurfaceTest, TheBodyIsCentredAtTheBarsPreferredSize)
{
    setSurface(Surface::card);
    BlurSurface surface(QRect(0, 0, 200, 100));
    surface.show();
    surface.setActions(actions(5));
    EXPECT_EQ(surface.contentFrame(), QRect(29, 35, 142, 30));
    EXPECT_EQ(surface.bar()->geometry(), QRect(0, 0, 142, 30));
    // Points are given in the surface's coordinates.
    EXPECT_EQ(surface.actionID(QPoint(29 + 30, 40)), QStringLiteral("A1"));
    EXPECT_EQ(surface.actionID(QPoint(5, 5)), std::nullopt);
    EXPECT_FALSE(surface.isDragHandle(QPoint(40, 40)));

    surface.setMessage(OverlayMessage::result(QStringLiteral("a")));
    EXPECT_EQ(surface.contentFrame().size(), QSize(140, 72));
    EXPECT_EQ(surface.currentMessage(), OverlayMessage::result(QStringLiteral("a")));
    const QRect frame = surface.contentFrame();
    EXPECT_TRUE(surface.isDragHandle(frame.topLeft() + QPoint(70, 5)));
    surface.setGrid(actions(3));
    EXPECT_EQ(surface.currentMessage(), std::nullopt);
}

TEST_F(BlurSurfaceTest, MorphTakesPointTwoTwoSecondsOnTheClock)
{
    setSurface(Surface::card);
    BlurSurface surface(QRect(0, 0, 500, 400));
    surface.setActions(actions(2));
    EXPECT_EQ(surface.contentFrame(), QRect(223, 185, 55, 30)); // 222.5 rounded
    EXPECT_EQ(surface.cornerRadius(), 15);
    // Without a message the panel shape is 420 by 320.
    surface.morph(OverlayShape::panel, true);
    EXPECT_TRUE(surface.isMorphing());
    clock().advance(110ms);
    const QRect middle = surface.contentFrame();
    EXPECT_GT(middle.width(), 55);
    EXPECT_LT(middle.width(), 420);
    EXPECT_GT(surface.cornerRadius(), 12);
    EXPECT_LT(surface.cornerRadius(), 15);
    clock().advance(120ms);
    EXPECT_FALSE(surface.isMorphing());
    EXPECT_EQ(surface.contentFrame(), QRect(40, 40, 420, 320));
    EXPECT_EQ(surface.cornerRadius(), 12);
}

TEST_F(BlurSurfaceTest, FeedbackPulses)
{
    struct Case {
        FeedbackKind kind;
        std::chrono::milliseconds half;
        double peak;
    };
    const Case cases[] = {
        { FeedbackKind::success, 140ms, 1.1 },
        { FeedbackKind::failure, 100ms, 0.94 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peak);
        BlurSurface surface(QRect(0, 0, 200, 100));
        surface.playFeedback(c.kind);
        clock().advance(c.half);
        EXPECT_NEAR(surface.pulseScale(), c.peak, 0.01);
        clock().advance(c.half + 20ms);
        EXPECT_EQ(surface.pulseScale(), 1);
    }
    clock().advance(1s);
    BlurSurface quiet(QRect(0, 0, 200, 100));
    quiet.playFeedback(FeedbackKind::appear);
    EXPECT_FALSE(clock().hasPending());
    EXPECT_EQ(quiet.pulseScale(), 1);
}

TEST_F(BlurSurfaceTest, WritingTheSameToolsTwiceRefreshesOnce)
{
    BlurSurface surface(QRect(0, 0, 500, 400));
    surface.setMessage(OverlayMessage::result(QStringLiteral("a")));
    const int before = surface.bar()->layoutRequests();
    surface.setMessageTools(OverlayMessageTools::standard(true, false));
    surface.setMessageTools(OverlayMessageTools::standard(true, false));
    EXPECT_EQ(surface.bar()->layoutRequests(), before + 1);
    EXPECT_EQ(surface.messageTools(), OverlayMessageTools::standard(true, false));
}

} // namespace

// The shadow painted for a body is the one blurred for its exact size, though
// bodies of one size class share one blur: a panel that grows line by line as
// an answer streams in blurs its shadow once.
TEST_F(BlurSurfaceTest, ShadowsAreBlurredOncePerSizeClassAndMatchTheExactBlur)
{
    BlurSurface surface(QRect(0, 0, 480, 400));
    struct Case {
        QSizeF size;
        double radius;
        Shadow shadow;
    };
    const Case cases[] = {
        { { 300, 120 }, 12, { 0.22f, 18, 5 } }, // a panel, paper style
        { { 300, 121.4 }, 12, { 0.22f, 18, 5 } }, { { 420, 380 }, 12, { 0.18f, 8, 2 } },
        { { 180, 36 }, 18, { 0.18f, 8, 2 } }, // a capsule: rounded ends, shorter than its class
        { { 30, 30 }, 15, { 0.18f, 8, 2 } }, { { 200, 90 }, 0, { 0.5f, 0, 0 } }, // square corners, no blur radius
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " r" << c.radius);
        const QImage painted = surface.shadowPicture(c.size, c.radius, c.shadow);
        const QImage exact
            = BlurSurface::blurredShadow(QSize(qRound(c.size.width()), qRound(c.size.height())), c.radius, c.shadow);
        ASSERT_EQ(painted.size(), exact.size());
        int worst = 0;
        for (int y = 0; y < exact.height(); ++y) {
            for (int x = 0; x < exact.width(); ++x) {
                worst = std::max(worst, std::abs(qAlpha(painted.pixel(x, y)) - qAlpha(exact.pixel(x, y))));
            }
        }
        EXPECT_LE(worst, 1);
    }

    BlurSurface streaming(QRect(0, 0, 480, 600));
    const Shadow panel { 0.22f, 18, 5 };
    for (int height = 120; height <= 520; height += 17) {
        (void)streaming.shadowPicture(QSizeF(360, height), 12, panel);
    }
    EXPECT_EQ(streaming.shadowsBlurred(), 1);
    // The same size again takes nothing new either.
    (void)streaming.shadowPicture(QSizeF(360, 120), 12, panel);
    EXPECT_EQ(streaming.shadowsBlurred(), 1);
}
