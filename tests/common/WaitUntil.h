#pragma once

// The one way tests (and benchmarks) wait for something that happens on the
// event loop: a reply from the loopback server, a real application's window,
// a render on a worker thread. Never a fixed sleep: the wait ends as soon as
// the condition holds.

#include <functional>

namespace qelt::os::sim
{
class SimClock;
}

namespace qelt::test
{

// Serves events until the condition holds or `timeoutMs` of real time has
// passed; true when it holds. Between looks it sleeps `pollMs`: a condition
// that runs a command or asks another process looks less often.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000, int pollMs = 5);

// The same for code on virtual time: whenever no real event is waiting, the
// clock jumps to its next timer, so virtual delays take no real time while
// real events (a server's reply) are still waited for.
bool waitUntil(os::sim::SimClock& clock, const std::function<bool()>& condition, int timeoutMs = 5000);

// Serves events for `realMs` of real time, waiting for nothing in particular:
// gives something that must not happen its chance to happen. With a clock,
// the timers that fall due meanwhile run too (the clock does not jump).
void serveEventsFor(int realMs);
void serveEventsFor(os::sim::SimClock& clock, int realMs);

} // namespace qelt::test
