#include "QeltPlatform/os/x11/X11ScreenCapture.h"

#include "QeltCore/time/SteadyScheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <qcoro/qcorotask.h>

using namespace qelt;

namespace
{

// A window of four coloured quadrants, 200 × 100 points.
class PatternWindow final : public QWidget
{
public:
    explicit PatternWindow(QColor single = {})
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
        , m_single(single)
    {
        setAttribute(Qt::WA_DontShowOnScreen, false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (m_single.isValid()) {
            painter.fillRect(rect(), m_single);
            return;
        }
        painter.fillRect(0, 0, 100, 50, QColor(255, 0, 0));
        painter.fillRect(100, 0, 100, 50, QColor(0, 255, 0));
        painter.fillRect(0, 50, 100, 50, QColor(0, 0, 255));
        painter.fillRect(100, 50, 100, 50, QColor(255, 255, 0));
    }

private:
    QColor m_single;
};

} // namespace

TEST(X11ScreenCaptureTest, CapturesPixelsAndLeavesOurWindowsOut)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs an X11 display";
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QELT_X11_CAPTURE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=X11ScreenCaptureChild.*"),
            QStringLiteral("--gtest_also_run_disabled_tests") });
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(X11ScreenCaptureChild, DISABLED_Run)
{
    if (qEnvironmentVariableIsEmpty("QELT_X11_CAPTURE_CHILD")) {
        GTEST_SKIP() << "runs as a child of CapturesPixelsAndLeavesOurWindowsOut";
    }
    SteadyScheduler scheduler;
    os::x11::X11ScreenCapture capture(scheduler);
    const QList<os::CaptureDisplay> displays = capture.displays();
    ASSERT_FALSE(displays.isEmpty());
    const os::CaptureDisplay primary = displays.first();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(primary.frame, QRectF(0, 0, screen.width(), screen.height()));

    PatternWindow pattern;
    pattern.setGeometry(40, 30, 200, 100);
    pattern.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern));
    QTest::qWait(200);

    auto grab = [&](QRectF source, bool excluding) {
        auto task = capture.grab(primary, source, source.size().toSize(), excluding);
        return QCoro::waitFor(task);
    };
    const auto image = grab(QRectF(40, 30, 200, 100), false);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->size(), QSize(200, 100));
    struct Probe {
        QPoint at;
        QColor color;
    };
    for (const Probe& probe : { Probe { { 5, 5 }, QColor(255, 0, 0) }, Probe { { 195, 5 }, QColor(0, 255, 0) },
             Probe { { 5, 95 }, QColor(0, 0, 255) }, Probe { { 195, 95 }, QColor(255, 255, 0) },
             Probe { { 99, 49 }, QColor(255, 0, 0) }, Probe { { 100, 50 }, QColor(255, 255, 0) } }) {
        EXPECT_EQ(QColor(image->pixel(probe.at)), probe.color) << probe.at.x() << "," << probe.at.y();
    }

    // Our own magenta window over the pattern: gone from the picture when
    // asked, and back on screen afterwards.
    PatternWindow cover(QColor(255, 0, 255));
    cover.setGeometry(60, 40, 50, 50);
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    QTest::qWait(200);
    const auto covered = grab(QRectF(60, 40, 50, 50), false);
    ASSERT_TRUE(covered.has_value());
    EXPECT_EQ(QColor(covered->pixel(25, 25)), QColor(255, 0, 255));
    const auto excluded = grab(QRectF(60, 40, 50, 50), true);
    ASSERT_TRUE(excluded.has_value());
    for (int y = 0; y < excluded->height(); y += 7) {
        for (int x = 0; x < excluded->width(); x += 7) {
            ASSERT_NE(QColor(excluded->pixel(x, y)), QColor(255, 0, 255)) << x << "," << y;
        }
    }
    EXPECT_TRUE(cover.isVisible());
    EXPECT_TRUE(pattern.isVisible());
}
