#include "QeltPlatform/desktop/PasteboardImage.h"

#include <QBuffer>

namespace qelt::PasteboardImage
{

std::optional<Loaded> read(const os::Pasteboard& pasteboard)
{
    if (auto png = pasteboard.dataForType(os::PasteboardTypes::png)) {
        QImage image;
        if (image.loadFromData(*png, "PNG") && !image.isNull()) {
            return Loaded { image, *png };
        }
    }
    auto image = pasteboard.anyImage();
    if (!image || image->isNull()) {
        return std::nullopt;
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image->save(&buffer, "PNG") || encoded.isEmpty()) {
        return std::nullopt;
    }
    return Loaded { *image, encoded };
}

} // namespace qelt::PasteboardImage
