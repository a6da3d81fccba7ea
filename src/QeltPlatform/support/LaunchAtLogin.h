#pragma once

// Starting Qelt at login through an XDG autostart entry,
// "$XDG_CONFIG_HOME/autostart/<application id>.desktop". The desktop starts
// every entry there that is not hidden; switching off removes our entry.

#include <QString>

#include <expected>

namespace qelt
{

class UserDefaults;

namespace LaunchAtLogin
{

// There is no approval step on Linux, so requiresApproval never occurs here.
enum class State { enabled, disabled, requiresApproval };

inline const QString defaultAppliedKey = QStringLiteral("qelt.launchAtLogin.defaultApplied");

// The entry's path: "<config>/autostart/qelt.desktop".
QString entryPath();

State state();
bool isOn();

// On writes the entry for the running executable; off removes it. A failure is
// a sentence for the user.
[[nodiscard]] std::expected<void, QString> set(bool on);

// Switches launch at login on, once: the flag is set before the attempt, so a
// user who turned it off is never switched on again.
void enableOnFirstLaunch(UserDefaults& defaults);

// There is no login-items page on Linux: logs where the entry lives.
void openSystemSettings();

// The autostart entry for an executable, its path quoted as desktop entries
// require.
QByteArray desktopEntry(const QString& executable);

} // namespace LaunchAtLogin

} // namespace qelt
