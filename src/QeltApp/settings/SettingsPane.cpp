#include "QeltApp/settings/SettingsPane.h"

#include "QeltCore/Strings.h"

namespace qelt
{

namespace
{

struct PaneRow {
    SettingsPane pane;
    const char* raw;
    const char* symbol;
    SettingsPaneGroup group;
};

constexpr PaneRow rows[] = {
    { SettingsPane::services, "services", "cube", SettingsPaneGroup::features },
    { SettingsPane::routing, "routing", "arrow.triangle.branch", SettingsPaneGroup::features },
    { SettingsPane::language, "language", "character.bubble", SettingsPaneGroup::features },
    { SettingsPane::shortcuts, "shortcuts", "command", SettingsPaneGroup::features },
    { SettingsPane::actions, "actions", "square.grid.2x2", SettingsPaneGroup::features },
    { SettingsPane::rules, "rules", "list.bullet.rectangle", SettingsPaneGroup::features },
    { SettingsPane::disabledApps, "disabledApps", "nosign", SettingsPaneGroup::features },
    { SettingsPane::history, "history", "clock.arrow.circlepath", SettingsPaneGroup::features },
    { SettingsPane::appearance, "appearance", "paintpalette", SettingsPaneGroup::common },
    { SettingsPane::general, "general", "gearshape", SettingsPaneGroup::common },
    { SettingsPane::about, "about", "info.circle", SettingsPaneGroup::common },
};

const PaneRow& rowOf(SettingsPane pane)
{
    return rows[static_cast<int>(pane)];
}

} // namespace

QString rawValue(SettingsPane pane)
{
    return QString::fromLatin1(rowOf(pane).raw);
}

std::optional<SettingsPane> settingsPaneFromRawValue(const QString& text)
{
    for (const PaneRow& row : rows) {
        if (text == QLatin1String(row.raw)) {
            return row.pane;
        }
    }
    return std::nullopt;
}

QString title(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::services:
        return TrApp::tr("模型");
    case SettingsPane::routing:
        return TrApp::tr("任务分配");
    case SettingsPane::language:
        return TrApp::tr("语言");
    case SettingsPane::shortcuts:
        return TrApp::tr("快捷键");
    case SettingsPane::actions:
        return TrApp::tr("划选动作");
    case SettingsPane::rules:
        return TrApp::tr("规则");
    case SettingsPane::disabledApps:
        return TrApp::tr("禁用");
    case SettingsPane::history:
        return TrApp::tr("历史");
    case SettingsPane::appearance:
        return TrApp::tr("外观");
    case SettingsPane::general:
        return TrApp::tr("通用");
    case SettingsPane::about:
        return TrApp::tr("关于");
    }
    return {};
}

QString symbolName(SettingsPane pane)
{
    return QString::fromLatin1(rowOf(pane).symbol);
}

SettingsPaneGroup group(SettingsPane pane)
{
    return rowOf(pane).group;
}

QString title(SettingsPaneGroup group)
{
    return group == SettingsPaneGroup::features ? TrApp::tr("功能") : TrApp::tr("通用");
}

} // namespace qelt
