#pragma once

// What the coordinator keeps between the steps of the roads that start from an
// image: the last screenshot it recognised (a capture session starts from it),
// where a recognised text's panel goes, and a running capture session that
// gathers several screens of one long page before they are translated as one.

#include "QeltCore/overlay/OverlayMessage.h"
#include "QeltPlatform/overlay/OverlayBeside.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <optional>
#include <variant>

namespace qelt
{

// The rectangle, lines and picture of the last successful screenshot
// recognition.
struct ScreenshotOCR {
    QRectF rect;
    QStringList lines;
    std::optional<QByteArray> imagePNG;

    bool operator==(const ScreenshotOCR&) const = default;
};

// Where the panel of a recognised text goes: above the screen rectangle it was
// read from, or at the point where the mouse was when the road began (beside
// the window of ours the road was started from, clear of it and of its
// commands, when there is one).
struct OCRPlacement {
    struct AboveRect {
        QRectF rect;
        bool operator==(const AboveRect&) const = default;
    };
    struct AtMouse {
        QPointF point;
        std::optional<OverlayBeside> beside;
        bool operator==(const AtMouse&) const = default;
    };
    std::variant<AboveRect, AtMouse> value;

    static OCRPlacement aboveRect(QRectF rect)
    {
        return { AboveRect { rect } };
    }
    static OCRPlacement atMouse(QPointF point, std::optional<OverlayBeside> beside = std::nullopt)
    {
        return { AtMouse { point, beside } };
    }
    const QRectF* rect() const
    {
        const auto* above = std::get_if<AboveRect>(&value);
        return above ? &above->rect : nullptr;
    }
    const QPointF* point() const
    {
        const auto* mouse = std::get_if<AtMouse>(&value);
        return mouse ? &mouse->point : nullptr;
    }
    // The window a panel at the mouse goes beside instead.
    std::optional<OverlayBeside> beside() const
    {
        const auto* mouse = std::get_if<AtMouse>(&value);
        return mouse ? mouse->beside : std::nullopt;
    }
    bool operator==(const OCRPlacement&) const = default;
};

// Screens of one page captured from the same rectangle, in capture order.
struct ScreenshotSession {
    QRectF rect;
    // The lines of each segment; the first are the first screenshot's.
    QList<QStringList> lines;
    // The picture of each segment that has one.
    QList<QByteArray> images;
    // The panel shown when the session began, with nothing marked as streaming.
    OverlayMessage restoreMessage;

    qsizetype segmentCount() const
    {
        return lines.size();
    }
    bool operator==(const ScreenshotSession&) const = default;
};

} // namespace qelt
