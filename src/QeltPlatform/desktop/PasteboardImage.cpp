#include "QeltPlatform/desktop/PasteboardImage.h"

#include "QeltPlatform/desktop/PasteboardGuard.h"

#include <QBuffer>

#include <array>

namespace qelt::PasteboardImage
{

namespace
{
std::optional<QByteArray> bytesOf(const QList<os::PasteboardItem>& items, const auto& wanted)
{
    for (const auto& item : items) {
        for (const auto& [type, bytes] : item.data) {
            if (wanted(type, bytes)) {
                return bytes;
            }
        }
    }
    return std::nullopt;
}
} // namespace

std::optional<Loaded> fromItems(const QList<os::PasteboardItem>& items)
{
    const auto isPng = [](const QString& type, const QByteArray&) { return type == os::PasteboardTypes::png; };
    if (auto png = bytesOf(items, isPng)) {
        QImage image;
        if (image.loadFromData(*png, "PNG") && !image.isNull()) {
            return Loaded { image, *png };
        }
    }
    // Any other image type, in the order offered, whose data reads as one.
    QImage image;
    const auto isImage = [&image](const QString& type, const QByteArray& bytes) {
        return type.startsWith(QLatin1String("image/")) && image.loadFromData(bytes) && !image.isNull();
    };
    if (!bytesOf(items, isImage)) {
        return std::nullopt;
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || encoded.isEmpty()) {
        return std::nullopt;
    }
    return Loaded { image, encoded };
}

QCoro::Task<std::optional<Loaded>> read(os::Pasteboard& pasteboard, CancelToken token)
{
    // The PNG alone where the owner offers one, else its other images: an
    // owner may make each format anew when asked for it.
    const auto isPng = [](const QString& format) { return format == os::PasteboardTypes::png; };
    const auto isImage = [](const QString& format) { return format.startsWith(QLatin1String("image/")); };
    const std::array<os::Pasteboard::FormatFilter, 2> filters { isPng, isImage };
    for (const os::Pasteboard::FormatFilter& wanted : filters) {
        const auto items = co_await pasteboard.readItems(PasteboardGuard::readTimeout, token, wanted);
        if (!items || token.isCancelled()) {
            co_return std::nullopt;
        }
        if (auto loaded = fromItems(*items)) {
            co_return loaded;
        }
    }
    co_return std::nullopt;
}

} // namespace qelt::PasteboardImage
