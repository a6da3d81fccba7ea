#pragma once

// Application event filters that see each key of the X server before the
// application's other filters do, as the windowing system delivered it.
//
// Qt's accessibility bridge, while anyone on the accessibility bus listens for
// events (a screen reader; our own focus listeners), takes every key at an
// application filter of its own, holds it back while it asks the listeners,
// and then posts a copy that no longer counts as the windowing system's: not
// spontaneous, and without its time. Each time a listener comes or goes on
// the bus it installs that filter again, which puts it before all the others,
// so a filter installed earlier sees only the copies. A filter kept first is
// put before the others again as each key event arrives from the server,
// before Qt turns it into an event of the application.

class QObject;

namespace qelt::os::x11
{

// Installs `filter` as an event filter of the application and keeps it first
// for keys for as long as it lives. Filters kept first stay in the order they
// were installed in among themselves, the latest first, as Qt orders filters.
// Off X the filter is installed as any other.
void installKeyFilterFirst(QObject* filter);

} // namespace qelt::os::x11
