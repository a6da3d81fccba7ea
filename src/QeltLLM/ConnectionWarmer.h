#pragma once

// Opens the connection to a service host ahead of the model request that is
// likely to follow: one small HEAD request to the host's root, at most once per
// host every 30 seconds. Nothing waits for it and nothing is reported.

#include <QUrl>

#include <chrono>

namespace qelt::ConnectionWarmer
{

// Main thread only. Returns at once.
void warmUp(const QUrl& baseURL);
// The same, at a given instant of the monotonic clock (tests drive the clock).
void warmUp(const QUrl& baseURL, std::chrono::steady_clock::time_point now);
// Forgets every host (tests).
void resetForTesting();

} // namespace qelt::ConnectionWarmer
