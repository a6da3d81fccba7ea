#pragma once

// Opens the connection to a service host ahead of the model request that is
// likely to follow: one small HEAD request to the host's root, at most once per
// host every 30 seconds. Nothing waits for it and nothing is reported.

#include "QeltCore/time/Clock.h"

#include <QUrl>

namespace qelt::ConnectionWarmer
{

// Main thread only. Returns at once. The clock times the 30 seconds.
void warmUp(const QUrl& baseURL, const Clock& clock = systemClock());
// Forgets every host (tests).
void resetForTesting();

} // namespace qelt::ConnectionWarmer
