#pragma once

// The X server goes away under a running program when the session ends (a
// logout), often at the moment the session sends the program SIGTERM. Xlib's
// answer to a broken connection is exit(), from whichever thread's connection
// notices first, and Qt's X11 platform hands its own answer on to it: exit()
// from the accessibility thread then ran the static destructors under the
// feet of the main thread, and the program ended with a heap error or with
// Qt objects touched from a thread that does not own them.
//
// Here a broken connection, any connection of the process, makes the Xlib
// call that found it fail and return: the loss is told once, from the thread
// that noticed, and the program ends in order from its main thread.

#include <functional>

typedef struct _XDisplay Display;

namespace qelt::os::x11
{

// Takes over Xlib's handler of broken connections for the whole process,
// Qt's connections included. `onLoss` runs once, on the thread whose
// connection noticed first, inside Xlib: it may only hand the news on (a
// write to a pipe, a queued call). Main thread, once the application object
// exists (Qt's X11 platform sets its own handler as it starts).
void handleServerLoss(std::function<void()> onLoss);

// Makes a broken `display` return from Xlib's calls instead of ending the
// process. Every connection of ours is marked so as it opens.
void surviveServerLoss(Display* display);

// Whether a connection of the process has found the server gone (told once
// through `onLoss`).
bool serverLost();

// Whether the connection found the server gone: it takes no more requests,
// and whatever watches its socket stops.
bool connectionBroken(Display* display);

} // namespace qelt::os::x11
