#pragma once

// The about pane: the version, the overlay surface really in use, where the
// data lives, and what the application is for.

#include "QeltPlatform/overlay/OverlayStyle.h"

#include <QString>

namespace qelt
{

namespace AboutPane
{

// The name of the surface shown for a stored style: glass falls back to the
// card where the desktop has no glass.
QString materialName(OverlayStyle::Surface surface, bool liquidGlassAvailable);

} // namespace AboutPane

} // namespace qelt
