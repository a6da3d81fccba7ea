#pragma once

// Screens and a mouse pointer that tests set, in the global space.

#include "QeltPlatform/os/Screens.h"

namespace qelt::os::sim
{

class SimScreens final : public Screens
{
public:
    // One 1440 by 900 screen whose top 25 points are a panel.
    SimScreens();

    QList<ScreenInfo> screens() const override
    {
        return list;
    }
    std::optional<ScreenInfo> mainScreen() const override;
    QPointF mouseLocation() const override
    {
        return mouse;
    }
    bool showsTranslucency() const override
    {
        return compositing;
    }

    QList<ScreenInfo> list;
    std::optional<int> mainIndex = 0; // absent: the main screen cannot be told
    QPointF mouse { 700, 450 };
    bool compositing = true; // a compositing manager runs
};

} // namespace qelt::os::sim
