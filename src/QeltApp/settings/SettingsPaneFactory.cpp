#include "QeltApp/settings/SettingsPaneFactory.h"

#include "QeltApp/settings/SettingsStyle.h"
#include "QeltCore/Strings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qelt
{

QWidget* unavailablePane(QWidget* parent)
{
    auto* pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("unavailablePane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(24, 8, 24, 24);
    auto* line
        = SettingsStyle::captionLabel(TrApp::tr("这一页暂时还不可用。"), QStringLiteral("secondary"), true, pane);
    line->setObjectName(QStringLiteral("unavailableNote"));
    column->addWidget(line);
    column->addStretch(1);
    return pane;
}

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
    return unavailablePane(parent);
}

} // namespace qelt
