#pragma once

// The one way the system writes a diagnostic: a single line "[qelt] …" to the
// system log and to standard error. There are no levels and no log file.

#include <QString>

#include <functional>

namespace qelt::log
{

// Writes "[qelt] " followed by the text as one literal line.
void write(const QString& text);

// Tests and tools: receive every line (with its "[qelt] " tag) as it is written.
// An empty function removes the sink.
void setSink(std::function<void(const QString&)> sink);

// Switches the syslog half off (test runs) or on (the default).
void setSystemLogEnabled(bool enabled);

} // namespace qelt::log
