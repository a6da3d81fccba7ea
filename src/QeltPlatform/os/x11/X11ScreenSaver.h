#pragma once

// Whether the session's screen locker is up, as org.freedesktop.ScreenSaver
// on the session bus says. No locker on the bus, or one that does not answer
// within 300 ms, counts as unlocked; nothing is started to ask.

namespace qelt::os::x11::ScreenSaver
{

bool isActive();

} // namespace qelt::os::x11::ScreenSaver
