#pragma once

// The X server goes away when the session ends, usually with the SIGTERM of
// the logout. Whichever part of the program notices first, it ends the way a
// quit from the tray menu does, on the main thread, with status 1, or with 0
// once SIGTERM or SIGINT has arrived (a logout ends Qelt with 0 however the
// X server's end falls against the signal):
// - a connection of Xlib's (ours, on the main thread or the accessibility
//   thread, or Qt's) fails its call instead of calling exit(), and the loss
//   reaches the event loop through TerminationSignals;
// - Qt's own connection ends the process itself ("The X11 connection
//   broke", then exit(1) on the main thread, from the event loop): just
//   before, `endRun` does what the end of main does after the event loop
//   (the coordinator goes, and with it the history rows and records still
//   waiting are written or kept for the next launch), and the process ends
//   there, without running the static destructors under the feet of the
//   threads that still run.
// After the event loop, endIfLost() ends the same way whenever the server
// went away, however the loop was left: the threads that hold the broken
// connections still run then too.

#include <functional>

namespace qelt
{

class DisplayLoss
{
public:
    // Main thread, once the application object and the TerminationSignals
    // instance exist. One instance at a time.
    explicit DisplayLoss(std::function<void()> endRun);
    ~DisplayLoss();
    // Main thread, after the event loop: when the X server has gone away,
    // `endRun`, then the process ends (with 1, or 0 after a termination
    // signal); otherwise nothing.
    void endIfLost() const;

    DisplayLoss(const DisplayLoss&) = delete;
    DisplayLoss& operator=(const DisplayLoss&) = delete;
};

} // namespace qelt
