#pragma once

// The pixels of the screens. Rectangles cross this interface in the global
// space the rest of the system uses: points, origin at the bottom-left corner
// of the primary screen, y growing upwards. The backend captures one display's
// rectangle at the requested pixel size, leaving our own windows out when
// asked.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <expected>
#include <optional>

namespace qelt::os
{

// One display as capture sees it: its frame in the global space and how many
// pixels a point has on it.
struct CaptureDisplay {
    QRectF frame;
    double backingScale = 1.0;
    std::optional<quint32> displayID;

    friend bool operator==(const CaptureDisplay&, const CaptureDisplay&) = default;
};

class ScreenCapture
{
public:
    virtual ~ScreenCapture() = default;

    // Whether capturing is allowed, without asking; and asking for it.
    virtual bool hasPermission() = 0;
    virtual bool requestPermission() = 0;

    // The displays, the primary first.
    virtual QList<CaptureDisplay> displays() const = 0;

    // The part of the display at sourceRect (points, relative to the display's
    // top-left corner, y down) scaled to outputPixels. A failure is the
    // platform's description.
    virtual QCoro::Task<std::expected<QImage, QString>> grab(
        CaptureDisplay display, QRectF sourceRect, QSize outputPixels, bool excludingOwnWindows)
        = 0;
};

} // namespace qelt::os
