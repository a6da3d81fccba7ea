#include "QeltPlatform/os/x11/X11Platform.h"

namespace qelt::os {

std::shared_ptr<Platform> makeX11Platform()
{
    return nullptr;
}

} // namespace qelt::os
