#include "QeltPlatform/capture/SegmentStacker.h"

#include "QeltCore/Log.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

namespace qelt::SegmentStacker
{

namespace
{

struct Segment {
    QImage image;
    int height = 1;
};

QImage decode(const QByteArray& png)
{
    QImage image;
    image.loadFromData(png, "PNG");
    return image;
}

} // namespace

std::optional<QByteArray> stackedPNG(const QList<QByteArray>& segments)
{
    if (segments.isEmpty()) {
        return std::nullopt;
    }
    if (segments.size() == 1) {
        if (decode(segments.first()).isNull()) {
            log::write(QStringLiteral("追加截取原图无法解码，已跳过"));
            return std::nullopt;
        }
        return segments.first();
    }
    std::vector<QImage> images;
    for (const QByteArray& png : segments) {
        QImage image = decode(png);
        if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
            log::write(QStringLiteral("追加截取有一段原图无法解码，已跳过"));
            continue;
        }
        images.push_back(std::move(image));
    }
    if (images.empty()) {
        return std::nullopt;
    }
    const int width = images.front().width();
    std::vector<Segment> stack;
    qint64 total = 0;
    bool truncated = false;
    for (const QImage& image : images) {
        if (total > maxHeight - 1) {
            truncated = true;
            break;
        }
        const double exact = static_cast<double>(width) * image.height() / image.width();
        const qint64 height = std::max<qint64>(1, static_cast<qint64>(std::llround(std::min(exact, 1e12))));
        stack.push_back({ image, static_cast<int>(std::min<qint64>(height, maxHeight)) });
        if (maxHeight - total >= height) {
            total += height;
            continue;
        }
        total = maxHeight;
        truncated = true;
        break;
    }
    if (truncated) {
        log::write(QStringLiteral("追加截取长图超过 %1px，尾部已截断").arg(maxHeight));
    }
    if (total <= 0) {
        return std::nullopt;
    }
    // An image too large to allocate is no image, not a crash.
    QImage canvas(width, static_cast<int>(total), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) {
        return std::nullopt;
    }
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        int y = 0;
        for (const Segment& segment : stack) {
            painter.drawImage(QRect(0, y, width, segment.height), segment.image);
            y += segment.height;
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !canvas.save(&buffer, "PNG")) {
        return std::nullopt;
    }
    return png;
}

} // namespace qelt::SegmentStacker
