#include "QeltPlatform/os/x11/X11ScreenCapture.h"

#include "QeltCore/time/Clock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <chrono>

namespace qelt::os::x11
{

namespace
{

// Long enough for the windows below a hidden one to repaint the uncovered part
// when no compositor keeps their contents.
constexpr auto repaintWait = std::chrono::milliseconds(80);

QRectF globalFrame(const QScreen* screen, const QRect& primary)
{
    const QRect g = screen->geometry();
    return QRectF(g.x(), primary.height() - g.y() - g.height(), g.width(), g.height());
}

} // namespace

X11ScreenCapture::X11ScreenCapture(Scheduler& scheduler)
    : m_scheduler(scheduler)
{
}

bool X11ScreenCapture::hasPermission()
{
    return true;
}

bool X11ScreenCapture::requestPermission()
{
    return true;
}

QList<CaptureDisplay> X11ScreenCapture::displays() const
{
    QList<CaptureDisplay> result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return result;
    }
    QList<QScreen*> screens = QGuiApplication::screens();
    screens.removeAll(const_cast<QScreen*>(primary));
    screens.prepend(const_cast<QScreen*>(primary));
    quint32 id = 1;
    for (const QScreen* screen : screens) {
        result << CaptureDisplay { globalFrame(screen, primary->geometry()), screen->devicePixelRatio(), id++ };
    }
    return result;
}

QCoro::Task<std::expected<QImage, QString>> X11ScreenCapture::grab(
    CaptureDisplay display, QRectF sourceRect, QSize outputPixels, bool excludingOwnWindows)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        co_return std::unexpected(QStringLiteral("没有屏幕"));
    }
    QPointer<QScreen> screen;
    for (QScreen* candidate : QGuiApplication::screens()) {
        if (globalFrame(candidate, primary->geometry()) == display.frame) {
            screen = candidate;
            break;
        }
    }
    if (!screen) {
        co_return std::unexpected(QStringLiteral("屏幕已经不在了"));
    }
    const QRect area = sourceRect.toAlignedRect();
    const QRect globalArea = area.translated(screen->geometry().topLeft());

    QList<QPointer<QWidget>> hidden;
    if (excludingOwnWindows && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->frameGeometry().intersects(globalArea)) {
                hidden << window;
                window->hide();
            }
        }
        if (!hidden.isEmpty()) {
            co_await m_scheduler.sleep(repaintWait);
        }
    }
    QImage image;
    if (screen) {
        image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    }
    for (const QPointer<QWidget>& window : hidden) {
        if (window) {
            window->show();
        }
    }
    if (image.isNull()) {
        co_return std::unexpected(QStringLiteral("读不到屏幕内容"));
    }
    if (image.size() != outputPixels) {
        image = image.scaled(outputPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    image.setDevicePixelRatio(1.0);
    co_return image;
}

} // namespace qelt::os::x11
