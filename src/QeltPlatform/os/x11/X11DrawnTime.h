#pragma once

// When what a window of Qt's drew has reached the X server, in the server's
// own time: the time its key and pointer events carry. Qt's requests reach the
// server in the order Qt sent them, and its events come back in the order the
// server made them; an empty property appended to the window after a paint
// comes back as a notice stamped with the server's time once the server has
// handled the drawing, among Qt's other events.

#include <functional>

namespace qelt::os::x11
{

// Asks on Qt's own connection, after whatever Qt sent before, and calls
// `reached` on the main thread with the server's time once the notice comes
// back. Nothing is called when the window goes first. False, and no call,
// when Qt does not draw on an X server or the window has no X window.
bool whenDrawingReached(unsigned long window, std::function<void(unsigned long serverTime)> reached);

} // namespace qelt::os::x11
