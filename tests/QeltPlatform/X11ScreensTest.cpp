#include "QeltPlatform/os/x11/X11Screens.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(X11ScreensTest, QtGeometryIsTurnedIntoTheYUpSpaceOfThePrimaryScreen)
{
    const QRectF primary(0, 0, 1280, 800);
    struct Case {
        const char* name;
        QRectF qt;
        QRectF expected;
    };
    const Case cases[] = {
        { "the primary screen itself", primary, QRectF(0, 0, 1280, 800) },
        { "below a 24-pixel top panel", QRectF(0, 24, 1280, 776), QRectF(0, 0, 1280, 776) },
        { "a taller screen to the right, tops aligned", QRectF(1280, 0, 1920, 1080), QRectF(1280, -280, 1920, 1080) },
        { "a screen above the primary", QRectF(0, -600, 800, 600), QRectF(0, 800, 800, 600) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os::x11::X11Screens::toGlobal(c.qt, primary), c.expected);
    }
    // A primary screen that is not at Qt's origin is the origin all the same.
    EXPECT_EQ(
        os::x11::X11Screens::toGlobal(QRectF(100, 50, 10, 10), QRectF(100, 50, 1280, 800)), QRectF(0, 790, 10, 10));
}
