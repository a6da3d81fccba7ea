#include "ScreenGrab.h"

#include <QImage>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qelt::test
{

bool saveScreen(const QString& path)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return false;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes {};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image
        = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    bool saved = false;
    if (image) {
        QImage copy(attributes.width, attributes.height, QImage::Format_RGB32);
        for (int y = 0; y < attributes.height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(copy.scanLine(y));
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                row[x] = qRgb(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff));
            }
        }
        saved = copy.save(path);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return saved;
}

} // namespace qelt::test
