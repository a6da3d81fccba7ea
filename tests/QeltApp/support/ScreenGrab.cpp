#include "QeltApp/support/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qelt::test
{

QImage grabScreen(const QRect& area)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return {};
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes {};
    XGetWindowAttributes(display, root, &attributes);
    const QRect screen(0, 0, attributes.width, attributes.height);
    const QRect part = area.isNull() ? screen : area.intersected(screen);
    QImage copy;
    XImage* image = part.isEmpty() ? nullptr
                                   : XGetImage(display, root, part.x(), part.y(), unsigned(part.width()),
                                       unsigned(part.height()), AllPlanes, ZPixmap);
    if (image) {
        copy = QImage(part.size(), QImage::Format_RGB32);
        for (int y = 0; y < part.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(copy.scanLine(y));
            for (int x = 0; x < part.width(); ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                row[x] = qRgb(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff));
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return copy;
}

bool saveScreen(const QString& path)
{
    const QImage screen = grabScreen();
    return !screen.isNull() && screen.save(path);
}

} // namespace qelt::test
