#pragma once

// The screens as Qt knows them (device-independent pixels are points), turned
// into the global space once: origin at the bottom-left of the primary screen,
// y up. The main screen is the one that holds the active window's centre.
// Without a GUI application object there are no screens.

#include "QeltPlatform/os/Screens.h"

namespace qelt::os::x11
{

class X11Screens final : public Screens
{
public:
    QList<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;
    QPointF mouseLocation() const override;
    // A compositing manager runs on Qt's X server. Qt drawing off screen
    // (tests, the gallery) keeps every pixel's alpha: that counts as one.
    bool showsTranslucency() const override;

    // A rectangle of Qt's top-left global space (primary screen at `primary`)
    // in the global space.
    static QRectF toGlobal(const QRectF& qtRect, const QRectF& primary);
};

} // namespace qelt::os::x11
