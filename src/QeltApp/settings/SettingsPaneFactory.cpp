#include "QeltApp/settings/SettingsPaneFactory.h"

namespace qelt
{

QWidget* buildPane(SettingsPane pane, const PaneInputs& inputs, QWidget* parent)
{
    switch (pane) {
    case SettingsPane::services:
        return buildServicesPane(inputs, parent);
    case SettingsPane::routing:
        return buildRoutingPane(inputs, parent);
    case SettingsPane::language:
        return buildLanguagePane(inputs, parent);
    case SettingsPane::shortcuts:
        return buildShortcutsPane(inputs, parent);
    case SettingsPane::actions:
        return buildActionsPane(inputs, parent);
    case SettingsPane::rules:
        return buildRulesPane(inputs, parent);
    case SettingsPane::disabledApps:
        return buildDisabledAppsPane(inputs, parent);
    case SettingsPane::history:
        return buildHistoryPane(inputs, parent);
    case SettingsPane::appearance:
        return buildAppearancePane(inputs, parent);
    case SettingsPane::general:
        return buildGeneralPane(inputs, parent);
    case SettingsPane::about:
        return buildAboutPane(inputs, parent);
    }
    // Every pane has its case; a value outside them shows the first pane.
    return buildServicesPane(inputs, parent);
}

} // namespace qelt
