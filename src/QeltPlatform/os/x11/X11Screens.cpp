#include "QeltPlatform/os/x11/X11Screens.h"

#include "QeltPlatform/os/x11/X11Connection.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <X11/Xlib.h>

namespace qelt::os::x11
{

namespace
{
QList<QScreen*> orderedScreens()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return {};
    }
    QList<QScreen*> result = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary && result.removeOne(primary)) {
        result.prepend(primary);
    }
    return result;
}

ScreenInfo describe(const QScreen* screen, const QRectF& primary)
{
    return ScreenInfo { X11Screens::toGlobal(screen->geometry(), primary),
        X11Screens::toGlobal(screen->availableGeometry(), primary), screen->devicePixelRatio(), screen->name() };
}
} // namespace

QRectF X11Screens::toGlobal(const QRectF& qtRect, const QRectF& primary)
{
    return { qtRect.x() - primary.x(), primary.y() + primary.height() - qtRect.y() - qtRect.height(), qtRect.width(),
        qtRect.height() };
}

QList<ScreenInfo> X11Screens::screens() const
{
    const auto all = orderedScreens();
    QList<ScreenInfo> result;
    if (all.isEmpty()) {
        return result;
    }
    const QRectF primary = all.first()->geometry();
    for (const QScreen* screen : all) {
        result.append(describe(screen, primary));
    }
    return result;
}

std::optional<ScreenInfo> X11Screens::mainScreen() const
{
    const auto all = orderedScreens();
    if (all.isEmpty()) {
        return std::nullopt;
    }
    auto& x = X11Connection::instance();
    Display* dpy = x.display();
    const auto active = x.activeWindow();
    if (!dpy || !active) {
        return std::nullopt;
    }
    XWindowAttributes attributes {};
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    if (!XGetWindowAttributes(dpy, *active, &attributes)
        || !XTranslateCoordinates(dpy, *active, x.root(), 0, 0, &rootX, &rootY, &child)) {
        return std::nullopt;
    }
    // X reports device pixels; Qt's geometry is in device-independent ones.
    const double ratio = all.first()->devicePixelRatio();
    const QPointF centre((rootX + attributes.width / 2.0) / ratio, (rootY + attributes.height / 2.0) / ratio);
    for (const QScreen* screen : all) {
        if (QRectF(screen->geometry()).contains(centre)) {
            return describe(screen, all.first()->geometry());
        }
    }
    return std::nullopt;
}

QPointF X11Screens::mouseLocation() const
{
    const auto all = orderedScreens();
    if (all.isEmpty()) {
        return {};
    }
    const QRectF primary = all.first()->geometry();
    const QPoint position = QCursor::pos();
    return { position.x() - primary.x(), primary.y() + primary.height() - position.y() };
}

bool X11Screens::showsTranslucency() const
{
    return !qtOnX11() || compositorActive();
}

} // namespace qelt::os::x11
