#pragma once

// Builds the pane of a sidebar entry. Each pane has one builder, declared here
// and defined in the pane's own source file; buildPane calls it. See PaneKit.h
// for how a pane uses its inputs.

#include "QeltApp/settings/SettingsContext.h"
#include "QeltApp/settings/SettingsPane.h"
#include "QeltLLM/ProviderPreset.h"

#include <functional>

class QWidget;

namespace qelt
{

class DesktopSeams;
class SettingsModel;
class UserDefaults;

struct PaneInputs {
    SettingsModel* model = nullptr;
    // The context as it is now within this presentation.
    SettingsContext context;
    UserDefaults* defaults = nullptr;
    DesktopSeams* seams = nullptr;
    QList<ProviderPreset> presets;
    // Switches the window's sidebar (and detail) to another pane.
    std::function<void(SettingsPane)> navigate;
};

QWidget* buildPane(SettingsPane pane, const PaneInputs& inputs, QWidget* parent);

QWidget* buildServicesPane(const PaneInputs& inputs, QWidget* parent);
QWidget* buildRoutingPane(const PaneInputs& inputs, QWidget* parent);
QWidget* buildLanguagePane(const PaneInputs& inputs, QWidget* parent);
QWidget* buildShortcutsPane(const PaneInputs& inputs, QWidget* parent);
QWidget* buildActionsPane(const PaneInputs& inputs, QWidget* parent);
QWidget* buildRulesPane(const PaneInputs& inputs, QWidget* parent);
QWidget* buildDisabledAppsPane(const PaneInputs& inputs, QWidget* parent);
QWidget* buildHistoryPane(const PaneInputs& inputs, QWidget* parent);
QWidget* buildAppearancePane(const PaneInputs& inputs, QWidget* parent);
QWidget* buildGeneralPane(const PaneInputs& inputs, QWidget* parent);
QWidget* buildAboutPane(const PaneInputs& inputs, QWidget* parent);

} // namespace qelt
