#pragma once

// An image from the pasteboard as a bitmap plus PNG bytes, for translating a
// copied picture.

#include "QeltPlatform/os/Pasteboard.h"

#include <QByteArray>
#include <QImage>

#include <optional>

namespace qelt::PasteboardImage
{

struct Loaded {
    QImage image;
    QByteArray png;
    bool operator==(const Loaded&) const = default;
};

// PNG data is returned exactly as found; any other image is encoded anew.
// Nothing when the pasteboard holds no usable image.
std::optional<Loaded> read(const os::Pasteboard& pasteboard);

} // namespace qelt::PasteboardImage
