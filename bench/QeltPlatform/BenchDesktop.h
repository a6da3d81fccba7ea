#pragma once

// The private desktop of scripts/with-desktop for the benchmarks that drive
// real applications (the applications and tools are the X11 tests').

#include "QeltPlatform/support/RealApp.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace qelt::bench
{

// Whether Qt talks to an X display; skips the benchmark otherwise. Installs
// the x11 platform the first time.
bool desktopAvailable(benchmark::State& state);

// An application with a fresh home, once it is the front application and
// `ready` holds; nothing when it did not come up in time.
std::unique_ptr<test::x11::RealApp> startApp(
    const QString& program, const QStringList& arguments, const std::function<bool()>& ready, int timeoutMs = 30000);

// Whether the focused element is a text view (an editor has taken the keys).
bool textViewFocused();

} // namespace qelt::bench
