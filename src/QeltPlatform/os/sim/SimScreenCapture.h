#pragma once

// Scripted screens for tests: displays with their frames and scales, one image
// per display standing for what is on it, and a permission switch. Every grab
// is recorded.

#include "QeltPlatform/os/ScreenCapture.h"

#include <QList>

namespace qelt::os::sim
{

class SimScreenCapture final : public ScreenCapture
{
public:
    SimScreenCapture();

    bool hasPermission() override
    {
        return permitted;
    }
    bool requestPermission() override
    {
        ++permissionRequests;
        return permitted;
    }
    QList<CaptureDisplay> displays() const override
    {
        return screens;
    }
    QCoro::Task<std::expected<QImage, QString>> grab(
        CaptureDisplay display, QRectF sourceRect, QSize outputPixels, bool excludingOwnWindows) override;

    struct Grab {
        CaptureDisplay display;
        QRectF sourceRect;
        QSize outputPixels;
        bool excludingOwnWindows = false;
    };

    bool permitted = true;
    int permissionRequests = 0;
    // One 1440 × 900 display at 1× by default.
    QList<CaptureDisplay> screens;
    // What each display shows, in points at the display's scale; a display
    // without an image shows white.
    QList<QImage> contents;
    // When set, every grab fails with this text.
    std::optional<QString> failure;
    QList<Grab> grabs;
};

} // namespace qelt::os::sim
