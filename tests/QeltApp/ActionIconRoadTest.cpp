// An action's image icon edited in the action editor, with the real
// coordinator behind the settings context: the imported file is kept while an
// action uses it and removed once the action goes back to a symbol.

#include "AppFixture.h"
#include "QeltApp/settings/ActionEditors.h"
#include "QeltApp/settings/PaneKit.h"
#include "QeltCore/actions/ActionStore.h"

#include <QDir>
#include <QPushButton>

using namespace qelt;
using namespace qelt::test;

namespace
{

class ActionIconRoadTest : public AppFixture
{
};

TEST_F(ActionIconRoadTest, AnImageLeftForASymbolIsRemovedByTheCoordinator)
{
    auto coordinator = launch();
    SettingsContext context = coordinator->settingsBridge().settingsContext();
    ASSERT_NE(context.actionIcons, nullptr);
    QList<ActionDefinition> actions = context.actions;
    const int index = 2; // a shipped prompt action
    ASSERT_FALSE(actions[index].isBuiltin());

    QImage picture(QSize(30, 30), QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    const QString source = QDir(home.path()).filePath("logo.png");
    ASSERT_TRUE(picture.save(source));

    ActionEditorState editing(nullptr);
    editing.select(actions[index].id, actions[index].icon.symbolName(), "");
    ActionEditorInputs inputs;
    inputs.action = [&] { return actions[index]; };
    // The pane's part: the changed list is handed to the coordinator whole.
    inputs.replace = [&](const ActionDefinition& action) {
        actions[index] = action;
        context.onActionsChanged(actions);
    };
    inputs.editing = &editing;
    inputs.icons = context.actionIcons;
    inputs.defaults = &defaults;
    inputs.chooseImage = [&](QWidget*) { return std::optional(source); };
    ActionEditor editor(inputs);

    editor.findChild<QPushButton*>("chooseImage")->click();
    const auto name = coordinator->actions()[index].icon.fileName();
    ASSERT_TRUE(name.has_value());
    EXPECT_TRUE(QFile::exists(QDir(iconsFolder()).filePath(*name)));
    EXPECT_EQ(ActionStore(defaults).load().actions[index].icon, ActionIcon::file(*name, false));

    Q_EMIT editor.findChild<SegmentedControl*>("iconSource")->picked(0);
    EXPECT_EQ(coordinator->actions()[index].icon, ActionIcon::symbol(editing.symbolDraft()));
    EXPECT_FALSE(QFile::exists(QDir(iconsFolder()).filePath(*name)));
    EXPECT_EQ(ActionStore(defaults).load().actions[index].icon, ActionIcon::symbol(editing.symbolDraft()));
    EXPECT_TRUE(QFile::exists(source)) << "the source file is never touched";
}

} // namespace
