// The actions pane against the real coordinator: what the user changed stays
// changed when the pane is left and shown again within the same presentation.

#include "AppFixture.h"

#include "QeltApp/settings/ActionsPane.h"
#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsBridge.h"
#include "QeltApp/settings/SettingsRootView.h"
#include "QeltApp/settings/SettingsWindowController.h"
#include "QeltCore/actions/ActionStore.h"

#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QTest>

using namespace qelt;
using namespace qelt::test;

namespace
{

class ActionsPaneRoadTest : public AppFixture
{
protected:
    static void choose(SettingsRootView* root, SettingsPane pane)
    {
        QListWidget* sidebar = root->sidebar();
        for (int i = 0; i < sidebar->count(); ++i) {
            if (sidebar->item(i)->data(Qt::UserRole).toString() == rawValue(pane)) {
                sidebar->setCurrentRow(i);
            }
        }
        ASSERT_EQ(root->pane(), pane);
    }

    static ActionsPane* actionsPane(SettingsRootView* root)
    {
        auto* pane = dynamic_cast<ActionsPane*>(root->detail());
        if (!pane) {
            pane = root->detail()->findChild<ActionsPane*>();
        }
        EXPECT_NE(pane, nullptr);
        return pane;
    }
};

// Add an action and give another one an imported icon, go to another pane and
// back, then switch one action off: the stored list keeps all three changes
// and the icon file stays.
TEST_F(ActionsPaneRoadTest, ComingBackToThePaneNeverUndoesEarlierChanges)
{
    auto coordinator = launch({ QStringLiteral("--open-settings") });
    SettingsWindowController* window = coordinator->settingsBridge().window();
    ASSERT_NE(window, nullptr);
    SettingsRootView* root = window->rootView();
    choose(root, SettingsPane::actions);
    ActionsPane* pane = actionsPane(root);
    ASSERT_NE(pane, nullptr);
    const int seeded = static_cast<int>(pane->state()->actions().size());
    ASSERT_GE(seeded, 3);

    QTest::mouseClick(pane->findChild<SymbolButton*>("addButton"), Qt::LeftButton);
    const QUuid added = *pane->state()->selected().transform([](const ActionDefinition& a) { return a.id; });

    // An imported icon on the third action, as the icon rows store one.
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QString source = QDir(home.path()).filePath("mark.png");
    ASSERT_TRUE(picture.save(source));
    const auto imported = coordinator->iconStore().importIcon(source);
    ASSERT_TRUE(imported.has_value());
    const QString iconPath = *coordinator->iconStore().path(*imported);
    const QUuid third = pane->state()->actions()[2].id;
    pane->state()->updateAction(2, [&](ActionDefinition& a) { a.icon = ActionIcon::file(*imported, false); });

    choose(root, SettingsPane::routing);
    choose(root, SettingsPane::actions);
    pane = actionsPane(root);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->state()->actions().size(), seeded + 1) << "the pane starts from what was reported";

    // One more edit: the first action's switch.
    QTreeWidgetItem* first = pane->tree()->topLevelItem(0);
    QTest::mouseClick(pane->tree()->itemWidget(first, 0)->findChild<ToggleSwitch*>("showSwitch"), Qt::LeftButton);

    const QList<ActionDefinition> stored = ActionStore(defaults).load().actions;
    ASSERT_EQ(stored.size(), seeded + 1);
    EXPECT_FALSE(stored[0].isEnabled);
    EXPECT_EQ(stored.last().id, added);
    EXPECT_EQ(stored[2].id, third);
    EXPECT_EQ(stored[2].icon, ActionIcon::file(*imported, false));
    EXPECT_EQ(coordinator->actions(), stored);
    EXPECT_TRUE(QFile::exists(iconPath)) << "the icon of an action still in the list stays";

    // A new presentation starts from the coordinator's list.
    coordinator->settingsBridge().openSettings();
    choose(window->rootView(), SettingsPane::actions);
    EXPECT_EQ(actionsPane(window->rootView())->state()->actions(), stored);
}

} // namespace
