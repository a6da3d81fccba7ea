// Gallery pages of the actions pane beyond its seed tree: a prompt action
// selected, more enabled actions than the capsule has room for, and the
// hover hints switched off (an unchecked box).

#include "SettingsPages.h"

#include "QeltApp/settings/ActionsPane.h"
#include "QeltApp/settings/SettingsRootView.h"
#include "QeltCore/actions/ActionCatalog.h"

#include <QCheckBox>

namespace qelt::gallery
{

namespace
{

ActionsPane* actionsPane(SettingsRootView* root)
{
    return dynamic_cast<ActionsPane*>(root->detail());
}

const Registrar promptSelected(QStringLiteral("settings-actions-prompt"), [](const Context& context) {
    return settingsWindowPage(context, SettingsPane::actions, {}, [](SettingsRootView* root) {
        if (ActionsPane* pane = actionsPane(root)) {
            pane->state()->select(ActionsPaneState::TreeRow::action(ActionCatalog::condenseActionID()));
        }
    });
});

const Registrar overflow(QStringLiteral("settings-actions-overflow"), [](const Context& context) {
    return settingsWindowPage(context, SettingsPane::actions, [&context](SettingsContext& filled) {
        const QStringList titles { context.pick(QStringLiteral("回复邮件"), QStringLiteral("Reply")),
            context.pick(QStringLiteral("列要点"), QStringLiteral("Key points")),
            context.pick(QStringLiteral("解释术语"), QStringLiteral("Explain")),
            context.pick(QStringLiteral("改成口语"), QStringLiteral("Casual")) };
        const QStringList symbols { QStringLiteral("envelope"), QStringLiteral("list.bullet.rectangle"),
            QStringLiteral("info.circle"), QStringLiteral("bubble.left.and.text.bubble.right") };
        for (qsizetype i = 0; i < titles.size(); ++i) {
            ActionDefinition action;
            action.id = QUuid::createUuid();
            action.title = titles[i];
            action.icon = ActionIcon::symbol(symbols[i]);
            action.kind = ActionDefinition::Kind::prompt(PromptSpec { QStringLiteral("{{选中文本}}"), std::nullopt });
            filled.actions.append(action);
        }
    });
});

// Shown as the user finds it after clicking the box: the box unchecked.
const Registrar hintsOff(QStringLiteral("settings-actions-hints-off"), [](const Context& context) {
    return settingsWindowPage(context, SettingsPane::actions, {}, [](SettingsRootView* root) {
        if (auto* box = root->findChild<QCheckBox*>(QStringLiteral("hoverHintToggle"))) {
            box->setChecked(false);
        }
    });
});

} // namespace

} // namespace qelt::gallery
