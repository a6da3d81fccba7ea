#include "QeltPlatform/os/sim/SimScreenCapture.h"

#include <QPainter>

namespace qelt::os::sim
{

SimScreenCapture::SimScreenCapture()
    : screens { CaptureDisplay { QRectF(0, 0, 1440, 900), 1.0, 1 } }
{
}

QCoro::Task<std::expected<QImage, QString>> SimScreenCapture::grab(
    CaptureDisplay display, QRectF sourceRect, QSize outputPixels, bool excludingOwnWindows)
{
    grabs << Grab { display, sourceRect, outputPixels, excludingOwnWindows };
    if (failure) {
        co_return std::unexpected(*failure);
    }
    QImage image(outputPixels, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const qsizetype index = screens.indexOf(display);
    if (index >= 0 && index < contents.size() && !contents[index].isNull()) {
        const double scale = display.backingScale;
        const QRectF source(
            sourceRect.x() * scale, sourceRect.y() * scale, sourceRect.width() * scale, sourceRect.height() * scale);
        QPainter painter(&image);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(outputPixels)), contents[index], source);
    }
    co_return image;
}

} // namespace qelt::os::sim
