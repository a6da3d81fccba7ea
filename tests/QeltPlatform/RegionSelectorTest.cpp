#include "QeltPlatform/capture/RegionSelector.h"

#include "SimFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

using namespace qelt;
using namespace std::chrono_literals;

namespace
{

void mouse(QWidget* window, QEvent::Type type, QPointF position)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, window->mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

void drag(QWidget* window, QPointF from, QPointF to)
{
    mouse(window, QEvent::MouseButtonPress, from);
    mouse(window, QEvent::MouseMove, (from + to) / 2);
    mouse(window, QEvent::MouseMove, to);
    mouse(window, QEvent::MouseButtonRelease, to);
}

class RegionSelectorTest : public test::SimDesktopTest
{
protected:
    RegionSelector selector;
    int calls = 0;
    std::optional<QRectF> result;

    void start()
    {
        selector.begin([this](std::optional<QRectF> rect) {
            ++calls;
            result = rect;
        });
    }
    QWidget* firstWindow()
    {
        return selector.windows().isEmpty() ? nullptr : selector.windows().first().data();
    }
    double screenHeight() const
    {
        return QGuiApplication::primaryScreen()->geometry().height();
    }
};

} // namespace

TEST_F(RegionSelectorTest, DragsBecomeGlobalRectanglesOfAtLeastEightPoints)
{
    struct Case {
        const char* name;
        QPointF from;
        QPointF to;
        std::optional<QRectF> expected; // y-up, relative to the screen's bottom edge
    };
    const Case cases[] = {
        { "a drag down and right", { 100, 100 }, { 300, 250 }, QRectF(100, -250, 200, 150) },
        { "a drag up and left", { 300, 250 }, { 100, 100 }, QRectF(100, -250, 200, 150) },
        { "7.5 points wide", { 100, 100 }, { 107.5, 300 }, std::nullopt },
        { "exactly 8 by 8", { 100, 100 }, { 108, 108 }, QRectF(100, -108, 8, 8) },
        { "a click without movement", { 50, 50 }, { 50, 50 }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls = 0;
        start();
        ASSERT_TRUE(selector.isActive());
        ASSERT_EQ(selector.windows().size(), QGuiApplication::screens().size());
        drag(firstWindow(), c.from, c.to);
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(selector.isActive());
        if (c.expected) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(*result, c.expected->translated(0, screenHeight()));
        } else {
            EXPECT_FALSE(result.has_value());
        }
    }
}

TEST_F(RegionSelectorTest, SecondaryScreenOffsetsTheRectangle)
{
    std::optional<QRectF> got;
    RegionSelectorWindow window(QRectF(1440, 0, 800, 600), QRect(1440, 0, 800, 600), QImage());
    window.onFinish = [&](std::optional<QRectF> rect) { got = rect; };
    drag(&window, { 100, 350 }, { 300, 500 });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, QRectF(1540, 100, 200, 150));
}

TEST_F(RegionSelectorTest, EscapeCancelAndLateEventsCompleteOnce)
{
    start();
    QWidget* window = firstWindow();
    mouse(window, QEvent::MouseButtonPress, { 10, 10 });
    EXPECT_TRUE(selector.isDragging());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &escape);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(selector.isActive());

    start();
    QPointer<QWidget> second = firstWindow();
    selector.cancel();
    selector.cancel();
    if (second) {
        mouse(second, QEvent::MouseButtonRelease, { 10, 10 });
    }
    EXPECT_EQ(calls, 2);

    // A second begin while one runs changes nothing and is never answered.
    start();
    int ignored = 0;
    selector.begin([&](std::optional<QRectF>) { ++ignored; });
    selector.cancel();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(ignored, 0);
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

TEST_F(RegionSelectorTest, ActivationRoundsStopWithTheSelection)
{
    start();
    clock().advance(200ms);
    EXPECT_TRUE(clock().hasPending());
    selector.cancel();
    clock().advance(1s);
    EXPECT_FALSE(clock().hasPending());
}

TEST_F(RegionSelectorTest, NoScreenSizedWindowOrPictureOutlivesTheSelection)
{
    const auto selectorWindowsLeft = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int left = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            left += qobject_cast<RegionSelectorWindow*>(widget) ? 1 : 0;
        }
        return left;
    };
    struct Case {
        const char* name;
        std::function<void(QWidget*)> end;
    };
    const Case cases[] = {
        { "a drag",
            [](QWidget* window) {
                drag(window, { 100, 100 }, { 300, 250 });
            } },
        { "a click",
            [](QWidget* window) {
                drag(window, { 100, 100 }, { 100, 100 });
            } },
        { "escape",
            [](QWidget* window) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &escape);
            } },
        { "a cancel", [this](QWidget*) { selector.cancel(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        ASSERT_EQ(selectorWindowsLeft(), QGuiApplication::screens().size());
        QList<QPointer<RegionSelectorWindow>> windows = selector.windows();
        c.end(firstWindow());
        EXPECT_FALSE(selector.isActive());
        EXPECT_EQ(selectorWindowsLeft(), 0);
        for (const auto& window : windows) {
            EXPECT_TRUE(window.isNull());
        }
    }
    EXPECT_EQ(calls, 4);
}
