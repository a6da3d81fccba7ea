#pragma once

// The options the qelt program takes. "--open-settings" opens the settings
// window, also when handed to the running Qelt by a second start; "--help"
// prints the options and ends, starting nothing and handing nothing over. Any
// other argument is refused before anything is handed over, so a running Qelt
// is only ever given these.

#include <QString>

#include <optional>

namespace qelt::CommandLine
{

inline constexpr char openSettingsOption[] = "--open-settings";

// Whether the command line asks for the options ("--help" or "-h").
bool asksForHelp(int argc, const char* const* argv);

// The first argument that is none of the options above; none when all are.
std::optional<QString> unknownOption(int argc, const char* const* argv);

// The options, in the interface language whose tables are installed.
QString helpText();

// The refusal of an unknown option, with the usage line.
QString unknownOptionText(const QString& option);

// Whether DISPLAY names an X server that takes a connection. The desktop
// layer reads X11 directly: without one there is nothing to watch and nowhere
// to show a tray icon.
bool displayOpens();

// Why it does not, in one line: DISPLAY unset, or no X server taking a
// connection there.
QString displayProblemText();

} // namespace qelt::CommandLine
