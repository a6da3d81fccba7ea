#pragma once

// The panes of the settings window in sidebar order, each with its title, its
// sidebar symbol and its group ("功能" or "通用").

#include <QString>

#include <array>
#include <optional>

namespace qelt
{

enum class SettingsPane {
    services,
    routing,
    language,
    shortcuts,
    actions,
    rules,
    disabledApps,
    history,
    appearance,
    general,
    about,
};

inline constexpr std::array<SettingsPane, 11> allSettingsPanes { SettingsPane::services, SettingsPane::routing,
    SettingsPane::language, SettingsPane::shortcuts, SettingsPane::actions, SettingsPane::rules,
    SettingsPane::disabledApps, SettingsPane::history, SettingsPane::appearance, SettingsPane::general,
    SettingsPane::about };

enum class SettingsPaneGroup {
    features, // "功能"
    common, // "通用"
};

// The case name, also the pane's identifier.
QString rawValue(SettingsPane pane);
std::optional<SettingsPane> settingsPaneFromRawValue(const QString& text);
// Looked up in the string table.
QString title(SettingsPane pane);
QString symbolName(SettingsPane pane);
SettingsPaneGroup group(SettingsPane pane);
QString title(SettingsPaneGroup group);

} // namespace qelt
