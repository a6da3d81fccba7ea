#pragma once

// Window-manager hints that Qt has no words for: the overlay's windows belong
// to every desktop and skip the task bar and pager. Set on the unmapped
// window, just before it is mapped, since a window manager forgets them when
// a window is withdrawn.

namespace qelt::os::x11::X11WindowHints
{

// Nothing without an X server.
void markOverlay(unsigned long window);

} // namespace qelt::os::x11::X11WindowHints
