#pragma once

// The options the qelt program takes. "--open-settings" opens the settings
// window, also when handed to the running Qelt by a second start; "--help"
// prints the options and ends, starting nothing and handing nothing over.

#include <QString>

namespace qelt::CommandLine
{

inline constexpr char openSettingsOption[] = "--open-settings";

// Whether the command line asks for the options ("--help" or "-h").
bool asksForHelp(int argc, const char* const* argv);

// The options, in the interface language whose tables are installed.
QString helpText();

} // namespace qelt::CommandLine
