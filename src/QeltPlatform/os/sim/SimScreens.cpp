#include "QeltPlatform/os/sim/SimScreens.h"

namespace qelt::os::sim
{

SimScreens::SimScreens()
{
    list.append(ScreenInfo { QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 2, QStringLiteral("sim-1") });
}

std::optional<ScreenInfo> SimScreens::mainScreen() const
{
    if (!mainIndex || *mainIndex < 0 || *mainIndex >= list.size()) {
        return std::nullopt;
    }
    return list.at(*mainIndex);
}

} // namespace qelt::os::sim
