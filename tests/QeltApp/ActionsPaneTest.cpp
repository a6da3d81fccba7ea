#include "FakeDesktopSeams.h"
#include "FakeSettingsContext.h"
#include "QeltApp/settings/ActionsPane.h"
#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "SettingsWidgetFixture.h"
#include "common/WaitUntil.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTest>

using namespace qelt;
using namespace qelt::test;

namespace
{

using Row = ActionsPaneState::TreeRow;

ActionDefinition promptAction(const QString& title, bool enabled = true)
{
    ActionDefinition action;
    action.id = QUuid::createUuid();
    action.title = title;
    action.icon = ActionIcon::symbol(QStringLiteral("sparkles"));
    action.kind = ActionDefinition::Kind::prompt(PromptSpec { QStringLiteral("把 {{选中文本}} 改短"), std::nullopt });
    action.isEnabled = enabled;
    return action;
}

QStringList titles(const QList<ActionDefinition>& actions)
{
    QStringList list;
    for (const ActionDefinition& action : actions) {
        list << action.title;
    }
    return list;
}

QStringList ids(const QList<RewriteProfile>& profiles)
{
    QStringList list;
    for (const RewriteProfile& profile : profiles) {
        list << profile.id;
    }
    return list;
}

class ActionsPaneTest : public SettingsWidgetFixture
{
protected:
    FakeSettingsContext fake;
    FakeDesktopSeams seams;
    QList<SettingsPane> navigations;

    void SetUp() override
    {
        fake.values.actions = ActionCatalog::seed();
        fake.values.rewriteProfiles = RewriteProfileCatalog::builtins();
    }

    PaneInputs inputs()
    {
        PaneInputs in;
        in.model = model.get();
        in.context = fake.context();
        in.defaults = defaults.get();
        in.seams = &seams;
        in.navigate = [this](SettingsPane pane) { navigations.append(pane); };
        return in;
    }

    // The name the editor area shows: an action's name field, a profile's title.
    static QString editorTitle(const ActionsPane& pane)
    {
        if (const auto* field = pane.editor()->findChild<QLineEdit*>("titleField")) {
            return field->text();
        }
        if (const auto* title = pane.editor()->findChild<QLabel*>("profileTitle")) {
            return title->text();
        }
        return {};
    }

    std::unique_ptr<ActionsPane> show()
    {
        auto pane = std::make_unique<ActionsPane>(inputs());
        pane->resize(560, 620);
        pane->show();
        return pane;
    }

    QList<ActionDefinition> lastReportedActions() const
    {
        const auto reports = fake.callsOf("onActionsChanged");
        return reports.isEmpty() ? QList<ActionDefinition> {} : reports.last().argument<QList<ActionDefinition>>();
    }

    // The tree as text: top-level rows, profiles indented, the selected row marked.
    static QStringList treeText(ActionTree* tree)
    {
        QStringList rows;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            rows << (item->isSelected() ? "* " : "") + item->data(0, Qt::AccessibleTextRole).toString();
            for (int c = 0; c < item->childCount(); ++c) {
                rows << (item->child(c)->isSelected() ? "  * " : "  ")
                        + item->child(c)->data(0, Qt::AccessibleTextRole).toString();
            }
        }
        return rows;
    }

    static QTreeWidgetItem* itemTitled(ActionTree* tree, const QString& title)
    {
        for (QTreeWidgetItem* item : tree->findItems(QString(), Qt::MatchContains | Qt::MatchRecursive)) {
            if (item->data(0, Qt::AccessibleTextRole).toString() == title) {
                return item;
            }
        }
        ADD_FAILURE() << "no row " << title.toStdString();
        return nullptr;
    }

    static ToggleSwitch* switchOf(ActionTree* tree, QTreeWidgetItem* item)
    {
        return tree->itemWidget(item, 0)->findChild<ToggleSwitch*>(QStringLiteral("showSwitch"));
    }
};

TEST_F(ActionsPaneTest, ShowsTheSeedTreeWithTheFirstActionSelected)
{
    auto pane = show();
    QStringList expected { "* 翻译", "改写" };
    for (const RewriteProfile& profile : RewriteProfileCatalog::builtins()) {
        expected << "  " + profile.title();
    }
    for (const ActionDefinition& action : ActionCatalog::shippedPromptActions()) {
        expected << action.title;
    }
    EXPECT_EQ(treeText(pane->tree()), expected);
    EXPECT_TRUE(pane->tree()->topLevelItem(1)->isExpanded()) << "the profiles show under rewrite";

    struct Badge {
        int row;
        bool builtin;
        bool enabled;
    };
    // Built-ins carry the badge; the shipped prompt actions start switched off.
    const Badge badges[] = { { 0, true, true }, { 1, true, true }, { 2, false, false }, { 3, false, false } };
    for (const Badge& b : badges) {
        SCOPED_TRACE(b.row);
        QWidget* row = pane->tree()->itemWidget(pane->tree()->topLevelItem(b.row), 0);
        const QLabel* badge = row->findChild<QLabel*>(QStringLiteral("builtinBadge"));
        EXPECT_EQ(badge != nullptr, b.builtin);
        if (badge) {
            EXPECT_EQ(badge->text(), "内置");
        }
        EXPECT_EQ(switchOf(pane->tree(), pane->tree()->topLevelItem(b.row))->isChecked(), b.enabled);
        EXPECT_FALSE(switchOf(pane->tree(), pane->tree()->topLevelItem(b.row))->accessibleName().isEmpty());
    }
    EXPECT_EQ(editorTitle(*pane), "翻译");
    EXPECT_FALSE(pane->findChild<QLabel*>("overflowNote")->isVisible());
    EXPECT_EQ(fake.names(), QStringList {});
}

TEST_F(ActionsPaneTest, AddingAppendsASelectedEnabledPromptActionUpToTheLimit)
{
    struct Case {
        int actionsBefore;
        bool addEnabledBefore;
        const char* tooltipBefore;
        bool added;
        bool addEnabledAfter;
        const char* tooltipAfter;
    };
    const Case cases[] = {
        { 4, true, "新建动作", true, true, "新建动作" },
        { 99, true, "新建动作", true, false, "最多 100 个动作" },
        { 100, false, "最多 100 个动作", false, false, "最多 100 个动作" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actionsBefore);
        fake.calls.clear();
        fake.values.actions = ActionCatalog::seed();
        while (fake.values.actions.size() < c.actionsBefore) {
            fake.values.actions.append(promptAction(QStringLiteral("动作 %1").arg(fake.values.actions.size()), false));
        }
        auto pane = show();
        auto* add = pane->findChild<SymbolButton*>("addButton");
        EXPECT_EQ(add->isEnabled(), c.addEnabledBefore);
        EXPECT_EQ(add->toolTip(), c.tooltipBefore);

        // Reached anyway (the button may be disabled): nothing happens at the limit.
        pane->state()->addAction();
        EXPECT_EQ(add->isEnabled(), c.addEnabledAfter);
        EXPECT_EQ(add->toolTip(), c.tooltipAfter);
        if (!c.added) {
            EXPECT_EQ(fake.names(), QStringList {});
            continue;
        }
        ASSERT_EQ(fake.names(), QStringList { "onActionsChanged" });
        const QList<ActionDefinition> reported = lastReportedActions();
        ASSERT_EQ(reported.size(), c.actionsBefore + 1);
        const ActionDefinition& added = reported.last();
        EXPECT_EQ(added.title, "新动作");
        EXPECT_EQ(added.icon, ActionIcon::symbol("sparkles"));
        EXPECT_TRUE(added.isEnabled);
        EXPECT_EQ(added.promptSpec(), (PromptSpec { QString(), std::nullopt }));
        EXPECT_FALSE(added.serviceID);
        EXPECT_FALSE(added.hint);
        EXPECT_EQ(pane->state()->selection(), Row::action(added.id));
        EXPECT_EQ(pane->state()->symbolDraft, "sparkles");
        EXPECT_TRUE(pane->tree()->topLevelItem(pane->tree()->topLevelItemCount() - 1)->isSelected());
        EXPECT_EQ(editorTitle(*pane), "新动作");
    }
}

TEST_F(ActionsPaneTest, DeletesOnlyPromptActionsAndSelectsTheFirstAfterwards)
{
    fake.values.actions = ActionCatalog::seed().mid(0, 2);
    fake.values.actions << promptAction("一") << promptAction("二") << promptAction("三");
    struct Case {
        std::function<std::optional<Row>(const ActionsPaneState&)> select;
        bool canDelete;
        const char* help;
    };
    const Case cases[] = {
        { [](const ActionsPaneState& s) { return Row::action(s.actions()[0].id); }, false,
            "内置动作不能删除，可以关掉「显示」把它从浮层上收起" },
        { [](const ActionsPaneState& s) { return Row::profile(s.profiles()[0].id); }, false, "先选中一个动作" },
        { [](const ActionsPaneState& s) { return Row::action(s.actions()[3].id); }, true, "删除选中的动作" },
    };
    auto pane = show();
    auto* remove = pane->findChild<SymbolButton*>("deleteButton");
    for (const Case& c : cases) {
        pane->state()->select(c.select(*pane->state()));
        EXPECT_EQ(remove->isEnabled(), c.canDelete);
        EXPECT_EQ(remove->toolTip(), c.help);
        if (!c.canDelete) {
            pane->state()->deleteSelected();
            EXPECT_EQ(fake.names(), QStringList {}) << "reached anyway, it does nothing";
        }
    }

    // The fourth row ("二") of five goes; the first action is selected, not a neighbour.
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_EQ(fake.names(), QStringList { "onActionsChanged" });
    EXPECT_EQ(titles(lastReportedActions()), (QStringList { "翻译", "改写", "一", "三" }));
    EXPECT_EQ(pane->state()->selection(), Row::action(lastReportedActions()[0].id));
    EXPECT_EQ(editorTitle(*pane), "翻译");

    // With no action at all the placeholder shows and nothing can be deleted.
    fake.values.actions.clear();
    auto empty = show();
    EXPECT_FALSE(empty->state()->selection());
    EXPECT_EQ(empty->editor()->objectName(), "editorPlaceholder");
    EXPECT_FALSE(empty->findChild<SymbolButton*>("deleteButton")->isEnabled());
    EXPECT_EQ(empty->findChild<SymbolButton*>("deleteButton")->toolTip(), "先选中一个动作");
}

TEST_F(ActionsPaneTest, TheOverflowNoteCountsEnabledActionsOnly)
{
    struct Case {
        int enabledPrompts;
        bool pinAllProfiles;
        std::optional<QString> note;
    };
    // Two built-ins are enabled in every case.
    const Case cases[] = {
        { 3, false, std::nullopt },
        { 3, true, std::nullopt },
        { 4, false, "已显示 6 个，浮层会变得比较宽 —— 建议只留 2–3 个常用的" },
        { 7, false, "已显示 9 个，浮层会变得比较宽 —— 建议只留 2–3 个常用的" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enabledPrompts);
        fake.values.actions = ActionCatalog::seed().mid(0, 2);
        for (int i = 0; i < c.enabledPrompts; ++i) {
            fake.values.actions << promptAction(QStringLiteral("动作 %1").arg(i));
        }
        fake.values.actions << promptAction("关着的", false);
        fake.values.rewriteProfiles = RewriteProfileCatalog::builtins();
        for (RewriteProfile& profile : fake.values.rewriteProfiles) {
            profile.isPinnedToPrimary = c.pinAllProfiles;
        }
        auto pane = show();
        EXPECT_EQ(pane->state()->overflowNote(), c.note);
        auto* note = pane->findChild<QLabel*>("overflowNote");
        EXPECT_EQ(note->isVisible(), c.note.has_value());
        if (c.note) {
            EXPECT_EQ(note->text(), *c.note);
            // Switching one off brings it down by one; at five the note goes.
            const int last = static_cast<int>(fake.values.actions.size()) - 2;
            QTest::mouseClick(switchOf(pane->tree(), pane->tree()->topLevelItem(last)), Qt::LeftButton);
            EXPECT_EQ(ActionList::enabled(lastReportedActions()).size(), 2 + c.enabledPrompts - 1);
            EXPECT_EQ(note->isVisible(), c.enabledPrompts - 1 + 2 >= 6);
        }
    }
}

TEST_F(ActionsPaneTest, SwitchingARowOffReportsOnceAndKeepsItInTreeAndEditor)
{
    fake.values.actions[2].isEnabled = true;
    auto pane = show();
    QTreeWidgetItem* item = pane->tree()->topLevelItem(2);
    const QString title = fake.values.actions[2].title;
    pane->tree()->setCurrentItem(item);
    QTest::mouseClick(switchOf(pane->tree(), item), Qt::LeftButton);
    ASSERT_EQ(fake.names(), QStringList { "onActionsChanged" });
    EXPECT_FALSE(lastReportedActions()[2].isEnabled);
    item = pane->tree()->topLevelItem(2);
    EXPECT_TRUE(item->isSelected());
    EXPECT_EQ(item->data(0, Qt::AccessibleTextRole).toString(), title);
    EXPECT_EQ(editorTitle(*pane), title);
    const QLabel* name = pane->tree()->itemWidget(item, 0)->findChild<QLabel*>("rowTitle");
    EXPECT_EQ(name->palette().color(QPalette::WindowText), SettingsStyle::secondaryColor(name->parentWidget()));

    // A profile's switch reports the profile list.
    QTreeWidgetItem* profile = pane->tree()->topLevelItem(1)->child(0);
    QTest::mouseClick(switchOf(pane->tree(), profile), Qt::LeftButton);
    ASSERT_EQ(fake.names(), (QStringList { "onActionsChanged", "onRewriteProfilesChanged" }));
    EXPECT_FALSE(fake.calls.last().argument<QList<RewriteProfile>>()[0].isEnabled);
}

// Each row's "显示" switch is in the accessibility tree, as the row's child,
// named for the row it switches ("显示 翻译"); switched through its accessible
// "Toggle", or by Space on the row, it reports the changed list as a click on
// it does.
TEST_F(ActionsPaneTest, EachRowsSwitchIsReachedThroughAccessibilityAndTheKeyboard)
{
    struct Case {
        const char* way;
        bool profile;
    };
    const Case cases[] = {
        { "accessible Toggle", false },
        { "accessible Toggle", true },
        { "Space on the row", false },
        { "Space on the row", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.way) + (c.profile ? ", a profile" : ", an action"));
        fake.calls.clear();
        auto pane = show();
        ActionTree* tree = pane->tree();
        QTreeWidgetItem* item = c.profile ? tree->topLevelItem(1)->child(0) : tree->topLevelItem(2);
        const QString title = item->data(0, Qt::AccessibleTextRole).toString();
        const bool before = switchOf(tree, item)->isChecked();

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tree);
        QAccessibleInterface* row = nullptr;
        for (int i = 0; i < accessible->childCount() && !row; ++i) {
            QAccessibleInterface* child = accessible->child(i);
            if (child && child->role() == QAccessible::TreeItem && child->text(QAccessible::Name) == title) {
                row = child;
            }
        }
        ASSERT_NE(row, nullptr) << "no row " << title.toStdString();
        ASSERT_EQ(row->childCount(), 1);
        QAccessibleInterface* control = row->child(0);
        EXPECT_EQ(control->object(), switchOf(tree, item));
        EXPECT_EQ(control->text(QAccessible::Name), QStringLiteral("显示 ") + title);
        EXPECT_EQ(control->state().checked, before);

        if (QString::fromUtf8(c.way).startsWith(QStringLiteral("Space"))) {
            tree->setCurrentItem(item);
            tree->setFocus();
            QTest::keyClick(tree, Qt::Key_Space);
        } else {
            control->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        }
        const QString reported
            = c.profile ? QStringLiteral("onRewriteProfilesChanged") : QStringLiteral("onActionsChanged");
        ASSERT_TRUE(waitUntil([&] { return fake.names().contains(reported); }))
            << fake.names().join(", ").toStdString();
        if (c.profile) {
            EXPECT_EQ(fake.calls.last().argument<QList<RewriteProfile>>()[0].isEnabled, !before);
        } else {
            EXPECT_EQ(lastReportedActions()[2].isEnabled, !before);
        }
    }
}

// A row switched on or off keeps its switch, with the keyboard's focus on it,
// so that a keyboard or screen-reader user stays where they were; a renamed
// row is drawn anew and its switch says the new name.
TEST_F(ActionsPaneTest, ASwitchedRowKeepsItsSwitchAndARenamedOneIsRedrawn)
{
    fake.values.actions[2].isEnabled = true;
    auto pane = show();
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    QPointer<ToggleSwitch> toggle = switchOf(pane->tree(), pane->tree()->topLevelItem(2));
    const QString title = fake.values.actions[2].title;
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    ASSERT_EQ(fake.names(), QStringList { "onActionsChanged" });
    EXPECT_FALSE(lastReportedActions()[2].isEnabled);
    ASSERT_TRUE(toggle) << "the switch was drawn anew";
    EXPECT_EQ(toggle, switchOf(pane->tree(), pane->tree()->topLevelItem(2)));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(toggle->hasFocus());
    const QLabel* name = pane->tree()->itemWidget(pane->tree()->topLevelItem(2), 0)->findChild<QLabel*>("rowTitle");
    EXPECT_EQ(name->palette().color(QPalette::WindowText), SettingsStyle::secondaryColor(name->parentWidget()));
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(lastReportedActions()[2].isEnabled);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(name->palette().color(QPalette::WindowText), name->parentWidget()->palette().color(QPalette::WindowText));

    pane->state()->updateAction(2, [](ActionDefinition& action) { action.title = QStringLiteral("要点"); });
    EXPECT_EQ(switchOf(pane->tree(), pane->tree()->topLevelItem(2))->accessibleName(), "显示 要点");
}

TEST_F(ActionsPaneTest, TheHoverHintIsWrittenBeforeItIsReported)
{
    struct Case {
        std::optional<bool> stored;
        bool shownChecked;
        bool afterClick;
        const char* note;
    };
    const Case cases[] = {
        { std::nullopt, true, false, "悬停提示已关闭，填了也不会显示" },
        { true, true, false, "悬停提示已关闭，填了也不会显示" },
        { false, false, true, "鼠标停在这个图标上时显示：名字 —— 提示" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? (*c.stored ? "on" : "off") : "missing");
        fake.calls.clear();
        defaults->remove("qelt.overlay.hoverHint");
        if (c.stored) {
            defaults->setBool("qelt.overlay.hoverHint", *c.stored);
        }
        std::optional<bool> storedAtReport;
        PaneInputs in = inputs();
        const auto record = in.context.onHoverHintChanged;
        in.context.onHoverHintChanged = [&, record](bool on) {
            storedAtReport = defaults->boolValue("qelt.overlay.hoverHint");
            record(on);
        };
        ActionsPane pane(in);
        pane.resize(560, 620);
        pane.show();
        auto* toggle = pane.findChild<QCheckBox*>("hoverHintToggle");
        EXPECT_EQ(toggle->isChecked(), c.shownChecked);
        EXPECT_EQ(fake.names(), QStringList {});
        // On the box itself: a check box takes clicks on its box and text only.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
        ASSERT_EQ(fake.names(), QStringList { "onHoverHintChanged" });
        EXPECT_EQ(fake.calls[0].argument<bool>(), c.afterClick);
        EXPECT_EQ(storedAtReport, c.afterClick) << "written first";
        EXPECT_EQ(pane.state()->hintNote(0), c.note);
        // The editor's note under its hint field follows at once, before any edit.
        auto* hintRow = dynamic_cast<SettingsRow*>(pane.editor()->findChild<QLineEdit*>("hintField")->parentWidget());
        ASSERT_NE(hintRow, nullptr);
        ASSERT_NE(hintRow->note(), nullptr);
        EXPECT_EQ(hintRow->note()->text(), c.note);
    }
}

TEST_F(ActionsPaneTest, RowsMoveWithinTheirLevelOnly)
{
    auto pane = show();
    ActionTree* tree = pane->tree();
    const QString rewrite = "改写";
    const QString firstProfile = RewriteProfileCatalog::builtins()[0].title();
    const QString secondProfile = RewriteProfileCatalog::builtins()[1].title();
    const QString lastPrompt = fake.values.actions.last().title;
    const int count = static_cast<int>(fake.values.actions.size());

    const auto topOf = [&](QTreeWidgetItem* item) { return tree->visualItemRect(item).top() + 2; };
    const auto bottomOf = [&](QTreeWidgetItem* item) { return tree->visualItemRect(item).bottom() - 2; };
    struct Case {
        const char* name;
        QString dragged;
        QString target;
        bool below;
        std::optional<int> expected; // index to move before; none: refused
    };
    const Case cases[] = {
        { "action above the first action", lastPrompt, "翻译", false, 0 },
        { "action below the last action", "翻译", lastPrompt, true, count },
        { "action onto a profile", "翻译", firstProfile, false, std::nullopt },
        { "profile within its group", firstProfile, secondProfile, true, 2 },
        { "profile onto an action", firstProfile, lastPrompt, false, std::nullopt },
        { "profile onto its own parent", firstProfile, rewrite, true, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidgetItem* target = itemTitled(tree, c.target);
        const QPoint at(40, c.below ? bottomOf(target) : topOf(target));
        EXPECT_EQ(tree->dropTarget(itemTitled(tree, c.dragged), at), c.expected);
    }

    // A real drop of the rewrite action to the end takes its profiles along and
    // keeps it selected.
    pane->state()->select(Row::action(fake.values.actions[1].id));
    tree->setCurrentItem(itemTitled(tree, rewrite));
    const QPoint end(40, bottomOf(itemTitled(tree, lastPrompt)));
    QMimeData foreign;
    foreign.setText("改写");
    QDropEvent dropped(end, Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &dropped);
    EXPECT_EQ(fake.names(), QStringList {}) << "a drop from elsewhere moves nothing";
    // The tree's own drag carries its item format.
    QMimeData own;
    own.setData(tree->model()->mimeTypes().value(0), QByteArray());
    QDragEnterEvent enter(end, Qt::MoveAction, &own, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &enter);
    QDropEvent drop(end, Qt::MoveAction, &own, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &drop);
    ASSERT_EQ(fake.names(), QStringList { "onActionsChanged" });
    const QList<ActionDefinition> moved = lastReportedActions();
    EXPECT_EQ(moved.last().title, rewrite);
    EXPECT_EQ(treeText(tree).mid(treeText(tree).indexOf("* " + rewrite)).size(),
        1 + RewriteProfileCatalog::builtins().size());
    EXPECT_EQ(pane->state()->selection(), Row::action(fake.values.actions[1].id));

    // A profile moved within its group reports the profile list in its new order.
    pane->state()->moveProfile(0, 2);
    ASSERT_EQ(fake.names(), (QStringList { "onActionsChanged", "onRewriteProfilesChanged" }));
    QStringList order = ids(RewriteProfileCatalog::builtins());
    order.move(0, 1);
    EXPECT_EQ(ids(fake.calls.last().argument<QList<RewriteProfile>>()), order);
    // A move to where the row already is changes nothing.
    pane->state()->moveProfile(1, 2);
    pane->state()->moveAction(0, 0);
    EXPECT_EQ(fake.calls.size(), 2);
}

TEST_F(ActionsPaneTest, ASelectionThatNamesNoRowFallsBackToTheFirstAction)
{
    auto pane = show();
    ActionsPaneState* state = pane->state();
    struct Case {
        const char* name;
        std::optional<Row> asked;
        std::optional<Row> expected;
    };
    const QUuid first = fake.values.actions[0].id;
    const QString profile = fake.values.rewriteProfiles[2].id;
    const Case cases[] = {
        { "a profile", Row::profile(profile), Row::profile(profile) },
        { "a gone action", Row::action(QUuid::createUuid()), Row::action(first) },
        { "a gone profile", Row::profile("nosuch"), Row::action(first) },
        { "nothing (the user cleared it)", std::nullopt, Row::action(first) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->select(Row::action(fake.values.actions[2].id));
        state->trialOutput = "上次的结果";
        state->trialError = "上次的错误";
        state->iconError = "图标错误";
        state->sample = "示例";
        state->select(c.asked);
        EXPECT_EQ(state->selection(), c.expected);
        EXPECT_FALSE(state->trialOutput);
        EXPECT_FALSE(state->trialError);
        EXPECT_FALSE(state->iconError);
        EXPECT_EQ(state->sample, "示例");
    }
    // Clearing the tree's selection selects the first action again.
    pane->tree()->clearSelection();
    EXPECT_TRUE(pane->tree()->topLevelItem(0)->isSelected());
    EXPECT_EQ(state->selection(), Row::action(first));

    // The selected action deleted elsewhere in the list: the first takes over.
    state->select(Row::action(fake.values.actions[3].id));
    QList<ActionDefinition> shorter = fake.values.actions;
    shorter.removeAt(3);
    state->setActions(shorter);
    EXPECT_EQ(state->selection(), Row::action(first));
    EXPECT_EQ(editorTitle(*pane), "翻译");
    // An equal list is no change.
    fake.calls.clear();
    state->setActions(shorter);
    EXPECT_EQ(fake.names(), QStringList {});
}

TEST_F(ActionsPaneTest, ServicePickersNeverOfferTheOnDeviceTranslator)
{
    model->addInstance(presetNamed(QStringLiteral("openai")));
    model->addInstance(presetNamed(ProviderPreset::appleTranslationID));
    model->addInstance(presetNamed(QStringLiteral("gemini")));
    auto pane = show();
    for (int index = 0; index < 3; ++index) {
        QStringList kinds;
        for (const ServiceInstance& instance : pane->state()->pickableInstances(index)) {
            kinds << rawValue(instance.kind);
        }
        EXPECT_EQ(kinds.size(), 2);
        EXPECT_FALSE(kinds.contains("appleTranslation"));
    }
}

} // namespace
