#include "QeltPlatform/desktop/FocusAnchor.h"
#include "QeltPlatform/desktop/SelectionBounds.h"

#include "SimFixture.h"

using namespace qelt;
using Source = FocusAnchor::Source;

namespace
{

class SelectionBoundsTest : public test::SimDesktopTest
{
protected:
    void SetUp() override
    {
        desktop->setFrontmost(app);
        // A first screen 900 points high, a second one to its right.
        desktop->simScreens().list = {
            os::ScreenInfo { QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 2, QStringLiteral("one") },
            os::ScreenInfo { QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080), 1, QStringLiteral("two") },
        };
    }

    os::sim::SimAppPtr app = desktop->addApp(QStringLiteral("org.example.editor"), QStringLiteral("Editor"), 321);
};

TEST_F(SelectionBoundsTest, AccessibilityRectanglesAreFlippedAtTheFirstScreensTop)
{
    EXPECT_EQ(SelectionBounds::convertFromAXSpace(QRectF(30, 100, 50, 20)), QRectF(30, 780, 50, 20));
    EXPECT_EQ(desktop->screens().toTopLeft(QRectF(30, 780, 50, 20)), QRectF(30, 100, 50, 20));
    EXPECT_EQ(desktop->screens().fromTopLeft(QPointF(10, 0)), QPointF(10, 900));
    desktop->simScreens().list.clear();
    EXPECT_EQ(SelectionBounds::convertFromAXSpace(QRectF(30, 100, 50, 20)), QRectF(30, 100, 50, 20));
}

TEST_F(SelectionBoundsTest, SelectionRectangleNeedsARangeAndSomeExtent)
{
    auto field = desktop->focusTextField(app, QStringLiteral("hello world"));
    struct Case {
        const char* name;
        os::TextRange selection;
        std::optional<QRectF> bounds;
        bool requiringSelection;
        std::optional<QRectF> expected;
    };
    const Case cases[] = {
        { "a selection", { 0, 5 }, QRectF(10, 100, 40, 20), true, QRectF(10, 780, 40, 20) },
        { "a caret when a selection is required", { 3, 0 }, QRectF(10, 100, 1, 20), true, std::nullopt },
        { "a caret when none is required", { 3, 0 }, QRectF(10, 100, 1, 20), false, QRectF(10, 780, 1, 20) },
        { "zero width, positive height", { 0, 5 }, QRectF(10, 100, 0, 20), true, QRectF(10, 780, 0, 20) },
        { "zero width and height", { 0, 5 }, QRectF(10, 100, 0, 0), true, std::nullopt },
        { "bounds unreadable", { 0, 5 }, std::nullopt, true, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->selection = c.selection;
        field->rangeBounds = c.bounds;
        EXPECT_EQ(SelectionBounds::axSelectionRect(c.requiringSelection), c.expected);
    }
    app->focused = nullptr;
    EXPECT_FALSE(SelectionBounds::axSelectionRect(false));
}

TEST_F(SelectionBoundsTest, AnchorSitsAboveTheGlyphsOrFollowsTheMouseLine)
{
    const SelectionBounds::Located line { QRectF(100, 500, 200, 20), true };
    EXPECT_DOUBLE_EQ(SelectionBounds::glyphTop(line, 0.15), 517);
    EXPECT_DOUBLE_EQ(SelectionBounds::glyphTop({ line.rect, false }, 0.15), 520);

    struct Case {
        const char* name;
        SelectionBounds::Located located;
        std::optional<QPointF> cursor;
        double lift;
        Point2 expected;
    };
    const SelectionBounds::Located tall { QRectF(100, 300, 400, 200), true }; // top 500, glyph top 470
    const Case cases[] = {
        { "no cursor: centred", line, std::nullopt, SelectionBounds::regularLift, { 200, 2 + 517 + 15 } },
        { "cursor on the line", line, QPointF(150, 505), SelectionBounds::regularLift, { 150, 2 + 517 + 15 } },
        { "cursor 30 below a tall selection's top", tall, QPointF(160, 434), SelectionBounds::regularLift,
            { 160, 2 + 440 + 15 } },
        { "cursor 10 below that top", tall, QPointF(160, 454), SelectionBounds::regularLift, { 160, 2 + 470 + 15 } },
        { "large popups lift 3 more", line, std::nullopt, SelectionBounds::largeLift, { 200, 2 + 517 + 18 } },
        { "compact popups", line, std::nullopt, SelectionBounds::compactLift, { 200, 2 + 517 + 13 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Point2 point = SelectionBounds::anchor(c.located, c.cursor, 2, 0.15, c.lift);
        EXPECT_DOUBLE_EQ(point.x, c.expected.x);
        EXPECT_DOUBLE_EQ(point.y, c.expected.y);
    }
}

TEST_F(SelectionBoundsTest, LocateFallsBackToAnEstimatedBoxAroundThePoint)
{
    auto field = desktop->focusTextField(app, QStringLiteral("hello"));
    field->select(0, 5);
    field->rangeBounds = QRectF(10, 100, 40, 20);
    EXPECT_EQ(SelectionBounds::locate(QPointF(500, 500)), (SelectionBounds::Located { QRectF(10, 780, 40, 20), true }));
    field->rangeBounds.reset();
    EXPECT_EQ(
        SelectionBounds::locate(QPointF(500, 500)), (SelectionBounds::Located { QRectF(460, 494, 80, 12), false }));
    EXPECT_EQ(SelectionBounds::rect(QPointF(500, 500)), QRectF(460, 494, 80, 12));
    EXPECT_FALSE(SelectionBounds::locate(std::nullopt));
}

TEST_F(SelectionBoundsTest, FocusAnchorTakesTheFirstPlaceItCanFind)
{
    auto window = std::make_shared<os::sim::SimElement>(321);
    window->attributes[QStringLiteral("AXPosition")] = QPointF(100, 100);
    window->attributes[QStringLiteral("AXSize")] = QSizeF(600, 400); // global: y 400 to 800
    auto appWindow = std::make_shared<os::sim::SimElement>(321);
    appWindow->attributes[QStringLiteral("AXPosition")] = QPointF(0, 0);
    appWindow->attributes[QStringLiteral("AXSize")] = QSizeF(200, 100); // global: y 800 to 900
    app->element->attributes[QStringLiteral("AXFocusedWindow")] = os::ElementRef(appWindow);
    desktop->simScreens().mouse = QPointF(300, 200);

    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<qint32> pid;
        FocusAnchor::Located expected;
    };
    const Case cases[] = {
        { "caret, widened to 2",
            [&] {
                auto field = desktop->focusTextField(app, QStringLiteral("abc"));
                field->select(1, 0);
                field->rangeBounds = QRectF(50, 100, 1, 18);
            },
            321, { QRectF(50, 782, 2, 18), Source::caret } },
        { "caret off every screen is still taken",
            [&] {
                auto field = desktop->focusTextField(app, QStringLiteral("abc"));
                field->rangeBounds = QRectF(-5000, 100, 4, 18);
            },
            321, { QRectF(-5000, 782, 4, 18), Source::caret } },
        { "focused element",
            [&] {
                auto element = desktop->focusElement(app);
                element->attributes[QStringLiteral("AXPosition")] = QPointF(20, 40);
                element->attributes[QStringLiteral("AXSize")] = QSizeF(1, 30);
            },
            321, { QRectF(20, 830, 2, 30), Source::focusedElement } },
        { "the element's window, 56 points above its bottom",
            [&] {
                auto element = desktop->focusElement(app);
                element->attributes[QStringLiteral("AXSize")] = QSizeF(0, 0);
                element->attributes[QStringLiteral("AXWindow")] = os::ElementRef(window);
            },
            321, { QRectF(399, 456, 2, 1), Source::window } },
        { "the application's focused window when the element has none", [&] { desktop->focusElement(app); }, 321,
            { QRectF(99, 856, 2, 1), Source::window } },
        { "an unusable element window goes to the mouse",
            [&] {
                auto element = desktop->focusElement(app);
                auto offscreen = std::make_shared<os::sim::SimElement>(321);
                offscreen->attributes[QStringLiteral("AXPosition")] = QPointF(-9000, -9000);
                offscreen->attributes[QStringLiteral("AXSize")] = QSizeF(100, 100);
                element->attributes[QStringLiteral("AXWindow")] = os::ElementRef(offscreen);
            },
            321, { QRectF(299, 194, 2, 12), Source::mouse } },
        { "no window and no process: the mouse", [&] { desktop->focusElement(app); }, std::nullopt,
            { QRectF(299, 194, 2, 12), Source::mouse } },
        { "mouse off every screen: the main screen",
            [&] {
                app->focused = nullptr;
                desktop->simScreens().mouse = QPointF(-500, -500);
                desktop->simScreens().mainIndex = 1;
            },
            std::nullopt, { QRectF(2399, 270, 2, 1), Source::screen } },
        { "no main screen: the first one", [&] { desktop->simScreens().mainIndex.reset(); }, std::nullopt,
            { QRectF(719, 218.75, 2, 1), Source::screen } },
        { "no screens at all", [&] { desktop->simScreens().list.clear(); }, std::nullopt,
            { QRectF(), Source::screen } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(FocusAnchor::locate(c.pid), c.expected);
    }
}

TEST_F(SelectionBoundsTest, UsableRectanglesHaveHeightAndTouchAScreen)
{
    const QList<QRectF> screens { QRectF(0, 0, 100, 100) };
    EXPECT_TRUE(FocusAnchor::isUsable(QRectF(99, 50, 0, 10), screens));
    EXPECT_FALSE(FocusAnchor::isUsable(QRectF(10, 10, 50, 0), screens));
    EXPECT_FALSE(FocusAnchor::isUsable(QRectF(200, 10, 50, 10), screens));
    EXPECT_FALSE(FocusAnchor::isUsable(QRectF(10, 10, 50, 10), {}));
    EXPECT_EQ(FocusAnchor::sourceFromRawValue(QStringLiteral("focusedElement")), Source::focusedElement);
    EXPECT_FALSE(FocusAnchor::sourceFromRawValue(QStringLiteral("Mouse")));
    EXPECT_EQ(FocusAnchor::rawValue(Source::caret), QStringLiteral("caret"));
}

} // namespace
