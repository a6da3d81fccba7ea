#pragma once

// The AT-SPI calls that the accessibility backend and the browser-address
// reader share. A failed call is an absent answer (an empty string, a null
// object, ATSPI_ROLE_INVALID); a caller that must tell a bus time-out from
// other failures passes an error holder and asks isTimeout().

#include "QeltCore/glib/GLibHolders.h"

#include <QString>

#include <atspi/atspi.h>

#include <functional>
#include <optional>

namespace qelt::os::x11::atspi
{

using Accessible = glib::Object<AtspiAccessible>;

// How long any one call waits for an application's answer, so that a frozen
// application never freezes us.
constexpr int kCallTimeoutMs = 300;

// Connects to the accessibility bus (a second call, or one after another
// library connected, is harmless) and bounds every call by kCallTimeoutMs.
bool connect();

QString fromUtf8(const glib::String& text);

bool contains(AtspiStateSet* states, AtspiStateType state);
bool hasState(AtspiAccessible* accessible, AtspiStateType state);

// -1 when the count could not be read.
int childCount(AtspiAccessible* accessible, glib::Error* error = nullptr);
Accessible childAt(AtspiAccessible* accessible, int index, glib::Error* error = nullptr);
AtspiRole roleOf(AtspiAccessible* accessible, glib::Error* error = nullptr);
QString nameOf(AtspiAccessible* accessible, glib::Error* error = nullptr);
std::optional<qint32> processOf(AtspiAccessible* accessible, glib::Error* error = nullptr);
// The text between two toolkit offsets; -1 as the end reads to the end.
std::optional<QString> textRange(AtspiText* text, int start, int end, glib::Error* error = nullptr);

// Whether a failure was the bus giving up on an application that did not
// answer in time (AT-SPI says so only in the message).
bool isTimeout(const GError* error);

// The AT-SPI application of a process, never our own: our interface would
// answer on the thread that waits for the answer, which only costs the
// time-out. `visited`, when given, sees the error of each application read
// and ends the search by answering false.
Accessible findApplication(qint32 pid, const std::function<bool(const GError*)>& visited = {});

} // namespace qelt::os::x11::atspi
