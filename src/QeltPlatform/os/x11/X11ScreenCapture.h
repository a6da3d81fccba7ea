#pragma once

// Capture on X11: the root window's pixels through QScreen. X11 has no
// per-window exclusion, so our own windows over the rectangle are hidden for
// the moment of the grab (after the applications below had time to repaint)
// and shown again. X11 asks no permission to capture.

#include "QeltPlatform/os/ScreenCapture.h"

namespace qelt
{
class Scheduler;
}

namespace qelt::os::x11
{

class X11ScreenCapture final : public ScreenCapture
{
public:
    explicit X11ScreenCapture(Scheduler& scheduler);

    bool hasPermission() override;
    bool requestPermission() override;
    QList<CaptureDisplay> displays() const override;
    QCoro::Task<std::expected<QImage, QString>> grab(
        CaptureDisplay display, QRectF sourceRect, QSize outputPixels, bool excludingOwnWindows) override;

private:
    Scheduler& m_scheduler;
};

} // namespace qelt::os::x11
