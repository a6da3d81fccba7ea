#pragma once

// The Linux desktop in an X11 session: AT-SPI for accessibility, the CLIPBOARD
// selection through Qt, XTest for synthetic keys, EWMH for the front
// application. There is no on-device translator here.

#include "QeltPlatform/os/Platform.h"

#include <memory>

namespace qelt::os
{

std::shared_ptr<Platform> makeX11Platform();

} // namespace qelt::os
