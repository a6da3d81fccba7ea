#include "QeltPlatform/overlay/DisplayLinkDriver.h"
#include "QeltPlatform/overlay/HoverHintWindow.h"
#include "QeltPlatform/overlay/TimerFrameTicker.h"

#include "SimFixture.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>

#include <vector>

using namespace qelt;

namespace
{

// Frames on demand, with a record of every start and stop asked for.
class FakeTicker final : public os::FrameTicker
{
public:
    struct Log {
        std::vector<std::pair<int, int>> starts;
        int stops = 0;
        bool running = false;
    };
    explicit FakeTicker(Log& log)
        : m_log(log)
    {
    }
    void setRunning(bool running, int minHz, int maxHz) override
    {
        if (running) {
            m_log.starts.emplace_back(minHz, maxHz);
        } else {
            ++m_log.stops;
        }
        m_log.running = running;
    }
    bool isRunning() const override
    {
        return m_log.running;
    }
    void frame(double timestamp)
    {
        if (m_log.running && onFrame) {
            onFrame(timestamp);
        }
    }

private:
    Log& m_log;
};

} // namespace

TEST(DisplayLinkDriverTest, TicksCarryTheTimeBetweenFramesOfOneRun)
{
    FakeTicker::Log log;
    auto owned = std::make_unique<FakeTicker>(log);
    FakeTicker* ticker = owned.get();
    DisplayLinkDriver driver;
    std::vector<double> ticks;
    driver.onTick = [&](double seconds) { ticks.push_back(seconds); };

    // A tier set before anything is attached is only remembered; attaching
    // starts paused.
    driver.setTier(RefreshTier::active);
    EXPECT_EQ(driver.tier(), RefreshTier::active);
    driver.attach(std::move(owned));
    EXPECT_EQ(driver.tier(), RefreshTier::paused);
    EXPECT_FALSE(log.running);

    driver.setTier(RefreshTier::active);
    driver.setTier(RefreshTier::active);
    ASSERT_EQ(log.starts.size(), 1u);
    EXPECT_EQ(log.starts.front(), std::make_pair(30, 120));

    ticker->frame(1.000);
    ticker->frame(1.008);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_NEAR(ticks[0], 0.008, 1e-12);

    driver.setTier(RefreshTier::paused);
    EXPECT_FALSE(log.running);
    driver.setTier(RefreshTier::active);
    ticker->frame(5.0);
    EXPECT_EQ(ticks.size(), 1u);
    ticker->frame(5.016);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_NEAR(ticks[1], 0.016, 1e-12);

    driver.stop();
    EXPECT_EQ(driver.tier(), RefreshTier::paused);
}

TEST(DisplayLinkDriverTest, TimerIntervalFollowsTheRefreshWithinTheRange)
{
    struct Case {
        double refresh;
        int expected;
    };
    const Case cases[] = { { 60, 17 }, { 144, 8 }, { 24, 33 }, { 0, 17 }, { std::nan(""), 17 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refresh);
        EXPECT_EQ(TimerFrameTicker::intervalMs(c.refresh, 30, 120), c.expected);
    }
}

TEST(HoverHintWindowTest, PlacementBelowAboveAndInsideTheScreen)
{
    const QRectF screen(0, 0, 1440, 875);
    const QSizeF text(40.2, 13.1); // rounded up: 41 × 14
    struct Case {
        const char* name;
        QSizeF text;
        QRectF overlay;
        std::optional<QRectF> visible;
        QRectF expected;
    };
    const Case cases[] = {
        { "centred 6 points below", text, QRectF(500, 400, 200, 100), screen,
            QRectF(600 - 29.5, 400 - 6 - 24, 59, 24) },
        { "no room below: above", text, QRectF(500, 10, 200, 100), screen, QRectF(570.5, 116, 59, 24) },
        { "left edge: 4 points inside", text, QRectF(-100, 400, 100, 100), screen, QRectF(4, 370, 59, 24) },
        { "right edge", text, QRectF(1400, 400, 100, 100), screen, QRectF(1440 - 59 - 4, 370, 59, 24) },
        { "long text: 360 wide", QSizeF(2000, 13), QRectF(500, 400, 200, 100), screen, QRectF(420, 371, 360, 23) },
        { "no screen: no clamping", text, QRectF(-100, -50, 100, 100), std::nullopt, QRectF(-79.5, -80, 59, 24) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HoverHintWindow::layout(c.text, c.overlay, c.visible), c.expected);
    }
}

TEST(HoverHintWindowTest, ShowsTheTextWithoutTakingFocusOrClicks)
{
    HoverHintWindow hint;
    hint.show(QStringLiteral("复制"), QRectF(100, 300, 200, 80), std::nullopt);
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.text(), QStringLiteral("复制"));
    EXPECT_TRUE(hint.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(hint.windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(hint.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    const QFontMetricsF metrics(HoverHintWindow::labelFont());
    EXPECT_EQ(hint.width(), int(std::ceil(metrics.horizontalAdvance(QStringLiteral("复制"))) + 18));
    EXPECT_EQ(hint.height(), int(std::ceil(metrics.height()) + 10));
}

// A hint longer than the widest a hint may be wraps onto more lines, all of
// them inside the window, instead of being cut short.
TEST(HoverHintWindowTest, ALongHintWrapsInsteadOfBeingCut)
{
    const QString text = QStringLiteral(
        "Rewrite in the tone for a client \u2014 keeping every fact and figure, adding nothing new and leaving "
        "the names as they are");
    HoverHintWindow hint;
    hint.show(text, QRectF(100, 300, 200, 80), std::nullopt);
    EXPECT_EQ(hint.text(), text);
    EXPECT_LE(hint.width(), 360);
    const QFontMetricsF metrics(HoverHintWindow::labelFont());
    const QRectF label = QRectF(hint.rect()).adjusted(9, 5, -9, -5);
    const QRectF needed
        = metrics.boundingRect(QRectF(0, 0, label.width(), 1e6), Qt::AlignLeft | Qt::TextWordWrap, text);
    EXPECT_GE(needed.height(), 2 * metrics.height()) << "more than one line";
    EXPECT_LE(needed.height(), label.height() + 0.5) << "every line shows";
    EXPECT_LE(needed.width(), label.width() + 0.5);
}

// The hint as it is drawn, on screens of one and two device pixels a point,
// over a white and a black document: every line of its text lies inside its
// padding, none cut at its edges, and nothing of the document shows through.
TEST(HoverHintWindowTest, TheTextIsDrawnWholeAndOpaqueOverAnyDocument)
{
    const QString texts[] = {
        QStringLiteral("复制"),
        QStringLiteral("Headline \u2014 A short headline for this text"),
        QStringLiteral("起标题 —— 为这段文字起一个简短的标题"),
        QStringLiteral("Rewrite in the tone for a client \u2014 keeping every fact and figure, adding nothing new and "
                       "leaving the names as they are"),
    };
    for (const QString& text : texts) {
        for (const qreal ratio : { 1.0, 2.0 }) {
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(ratio));
            HoverHintWindow hint;
            hint.show(text, QRectF(100, 300, 200, 80), std::nullopt);
            const auto drawnOver = [&](Qt::GlobalColor document) {
                QImage image(hint.size() * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(document);
                hint.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                return image;
            };
            const QImage overWhite = drawnOver(Qt::white);
            const QImage overBlack = drawnOver(Qt::black);
            // Nothing differs between the two but the rounded corners; the
            // text's ink is what is much lighter than the background.
            const int corner = int(std::ceil(6 * ratio)) + 1;
            const int lighter = HoverHintWindow::backgroundColor().lightness() + 60;
            QRect ink;
            int throughAt = 0;
            for (int y = 0; y < overWhite.height(); ++y) {
                for (int x = 0; x < overWhite.width(); ++x) {
                    const bool inCorner = (x < corner || x >= overWhite.width() - corner)
                        && (y < corner || y >= overWhite.height() - corner);
                    throughAt += !inCorner && std::abs(qGray(overWhite.pixel(x, y)) - qGray(overBlack.pixel(x, y))) > 8;
                    if (qGray(overBlack.pixel(x, y)) > lighter) {
                        ink |= QRect(x, y, 1, 1);
                    }
                }
            }
            EXPECT_EQ(throughAt, 0) << "the document shows through";
            ASSERT_FALSE(ink.isEmpty());
            // The padding: 9 points at the sides, 5 above and below; the text
            // fills the room between, as wide and as tall as the hint was
            // made for it (a glyph's ink is a little inside its advance and
            // its line's height).
            const QRectF room = QRectF(hint.rect()).adjusted(9, 5, -9, -5);
            const QRectF drawn(ink.x() / ratio, ink.y() / ratio, ink.width() / ratio, ink.height() / ratio);
            const std::string where = "ink at " + std::to_string(drawn.x()) + "," + std::to_string(drawn.y()) + " "
                + std::to_string(drawn.width()) + "x" + std::to_string(drawn.height()) + " in a hint of "
                + std::to_string(hint.width()) + "x" + std::to_string(hint.height());
            EXPECT_TRUE(room.adjusted(-1, -1.5, 1, 1.5).contains(drawn)) << where;
            EXPECT_GE(drawn.width(), room.width() - 2.5) << "part of the text is missing: " << where;
            EXPECT_GE(drawn.height(), room.height() - 6) << "a line is missing: " << where;
        }
    }
}

// Without a compositing manager a window's transparent pixels are drawn black:
// the hint is cut to its rounded outline there, and keeps its whole window
// where a compositor shows what is below its corners.
class HoverHintCornersTest : public test::SimDesktopTest
{
};

TEST_F(HoverHintCornersTest, WithoutACompositorTheWindowIsCutToItsRoundedOutline)
{
    for (const bool compositing : { false, true }) {
        SCOPED_TRACE(compositing ? "with a compositor" : "without a compositor");
        desktop->simScreens().compositing = compositing;
        HoverHintWindow hint;
        hint.show(QStringLiteral("复制"), QRectF(100, 300, 200, 80), std::nullopt);
        const QRegion mask = hint.mask();
        if (compositing) {
            EXPECT_TRUE(mask.isEmpty());
            continue;
        }
        const QRect all = hint.rect();
        EXPECT_FALSE(mask.contains(all.topLeft()));
        EXPECT_FALSE(mask.contains(all.bottomRight()));
        EXPECT_TRUE(mask.contains(all.center()));
        EXPECT_TRUE(mask.contains(QPoint(all.left() + 8, all.top())));
        EXPECT_TRUE(mask.contains(QPoint(all.left(), all.center().y())));
    }
}
