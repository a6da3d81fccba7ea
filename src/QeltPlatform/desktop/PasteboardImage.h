#pragma once

// An image from the pasteboard as a bitmap plus PNG bytes, for translating a
// copied picture.

#include "QeltCore/time/Cancellation.h"
#include "QeltPlatform/os/Pasteboard.h"

#include <QByteArray>
#include <QImage>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qelt::PasteboardImage
{

struct Loaded {
    QImage image;
    QByteArray png;
    bool operator==(const Loaded&) const = default;
};

// PNG data is returned exactly as found; any other image is encoded anew.
// Nothing when the items hold no usable image.
std::optional<Loaded> fromItems(const QList<os::PasteboardItem>& items);

// The same from the pasteboard, read without holding up the main thread while
// the application that holds it hands its content over (it gets
// PasteboardGuard::readTimeout for each answer). Nothing when it holds no
// usable image, its owner does not hand it over in time, or the token is
// cancelled first.
QCoro::Task<std::optional<Loaded>> read(os::Pasteboard& pasteboard, CancelToken token = {});

} // namespace qelt::PasteboardImage
