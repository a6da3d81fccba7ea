#pragma once

// Whether Qelt may read other applications' text, and where the user can change
// that. On X11 "trusted" means the desktop's accessibility bus is reachable and
// switched on (org.a11y.Status IsEnabled): without it AT-SPI applications expose
// nothing. The request switches it on. X11 has no screen-recording permission:
// capture is always allowed, and there is no settings page to send the user to.

#include "QeltCore/time/Cancellation.h"
#include "QeltCore/time/Clock.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qelt::Permissions
{

enum class ScreenRecordingPrompt { systemDialog, openSettings };

// The trust test without prompting. Blocks until the bus answers (for
// diagnostics and tests: the program asks through the platform's
// AccessibilityTrust, without waiting).
bool isAccessibilityTrusted();

// Switches the desktop's accessibility on and answers the trust at that
// moment. Blocks as isAccessibilityTrusted() does.
bool requestAccessibility();

// Opens the desktop's accessibility settings where one is known; otherwise logs
// what the user can do instead.
void openAccessibilitySettings();
// X11 needs no screen-capture permission: this logs that there is nothing to open.
void openScreenRecordingSettings();

ScreenRecordingPrompt screenRecordingPrompt(bool hasAsked);

// Polls the trust test until it holds or about `timeout` has passed, suspending
// between polls. A cancelled wait returns the current trust at once.
QCoro::Task<bool> waitForAccessibility(Scheduler& scheduler, const Clock& clock, Duration pollInterval,
    Duration timeout, CancelToken token = {}, std::function<bool()> trustTest = {});

// Three lines: identifier, executable, trust.
QString diagnostics();

// The command that opens the accessibility settings of the desktop named as
// XDG_CURRENT_DESKTOP names it (colon-separated list); none when unknown.
std::optional<QStringList> accessibilitySettingsCommand(const QString& currentDesktop);

} // namespace qelt::Permissions
