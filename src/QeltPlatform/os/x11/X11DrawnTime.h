#pragma once

// When what a window of Qt's drew has reached the X server, in the server's
// own time: the time its key and pointer events carry. Qt's requests reach the
// server in the order Qt sent them, and its events come back in the order the
// server made them; an empty property appended to the window after a paint
// comes back as a notice stamped with the server's time once the server has
// handled the drawing, among Qt's other events.

#include <functional>

struct xcb_connection_t;

namespace qelt::os::x11
{

// Asks on Qt's own connection, after whatever Qt sent before, and calls
// `reached` on the main thread with the server's time once the notice comes
// back. Nothing is called when the window goes first. False, and no call,
// when Qt does not draw on an X server or the window has no X window.
// `first`, where given, is called with Qt's connection just before the
// request whose notice stamps the moment: what it sends there the server
// handles right before that moment, after everything Qt sent before. Not
// called when nothing is asked.
bool whenDrawingReached(unsigned long window, std::function<void(unsigned long serverTime)> reached,
    const std::function<void(xcb_connection_t*)>& first = {});

} // namespace qelt::os::x11
