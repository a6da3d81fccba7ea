#include "QeltApp/StatusItemController.h"
#include "QeltApp/settings/PaneAccessibility.h"
#include "QeltApp/settings/SettingsRootView.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltApp/settings/ShortcutRecorder.h"
#include "QeltApp/settings/SettingsWindowController.h"
#include "FakeDesktopSeams.h"
#include "FakeSettingsContext.h"
#include "ProgramStyle.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltPlatform/overlay/OverlayColors.h"
#include "SettingsWidgetFixture.h"
#include "TextCheck.h"
#include "common/WaitUntil.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace qelt;
using namespace qelt::test;

namespace
{

class SettingsWindowTest : public SettingsWidgetFixture
{
protected:
    FakeDesktopSeams seams;
    std::unique_ptr<SettingsWindowController> controller = std::make_unique<SettingsWindowController>(
        model.get(), SettingsContext {}, SettingsEnvironment { defaults.get(), &seams, ProviderPreset::makeAll(true) });
};

TEST_F(SettingsWindowTest, FirstPresentationShowsTheServicesPane)
{
    QWidget* window = controller->window();
    EXPECT_FALSE(window->isVisible()) << "built, not shown";
    EXPECT_EQ(window->windowTitle(), "Qelt 设置");
    EXPECT_EQ(window->size(), QSize(760, 600));

    SettingsContext context;
    context.ruleCount = 7;
    controller->present(context);
    EXPECT_TRUE(window->isVisible());
    SettingsRootView* root = controller->rootView();
    EXPECT_EQ(root->pane(), SettingsPane::services);
    EXPECT_EQ(root->context().ruleCount, 7);
    EXPECT_EQ(root->sidebar()->currentItem()->text(), "模型");
    EXPECT_EQ(find<QLabel>(root, "paneTitle")->text(), "模型");
    EXPECT_GE(window->minimumSizeHint().width(), 700);
    window->resize(300, 200);
    EXPECT_GE(window->width(), 700);
    EXPECT_GE(window->height(), 480);
    EXPECT_GE(root->detail()->parentWidget()->width(), 460);
}

TEST_F(SettingsWindowTest, SidebarListsElevenPanesInTwoGroupsEachWithItsPage)
{
    controller->present({});
    SettingsRootView* root = controller->rootView();
    QStringList rows;
    for (int i = 0; i < root->sidebar()->count(); ++i) {
        const QListWidgetItem* item = root->sidebar()->item(i);
        rows << (item->flags() == Qt::NoItemFlags ? "# " : "") + item->text();
    }
    EXPECT_EQ(rows,
        (QStringList { "# 功能", "模型", "任务分配", "语言", "快捷键", "划选动作", "规则", "禁用", "历史", "# 通用",
            "外观", "通用", "关于" }));

    struct Case {
        SettingsPane pane;
        const char* title;
    };
    const Case cases[] = {
        { SettingsPane::routing, "任务分配" },
        { SettingsPane::language, "语言" },
        { SettingsPane::shortcuts, "快捷键" },
        { SettingsPane::actions, "划选动作" },
        { SettingsPane::rules, "规则" },
        { SettingsPane::disabledApps, "禁用" },
        { SettingsPane::history, "历史" },
        { SettingsPane::appearance, "外观" },
        { SettingsPane::general, "通用" },
        { SettingsPane::about, "关于" },
        { SettingsPane::services, "模型" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Chosen in the sidebar as the user would.
        for (int i = 0; i < root->sidebar()->count(); ++i) {
            if (root->sidebar()->item(i)->data(Qt::UserRole).toString() == rawValue(c.pane)) {
                root->sidebar()->setCurrentRow(i);
            }
        }
        EXPECT_EQ(root->pane(), c.pane);
        EXPECT_EQ(find<QLabel>(controller->rootView(), "paneTitle")->text(), c.title);
        ASSERT_NE(root->detail(), nullptr);
        EXPECT_FALSE(root->detail()->findChildren<QWidget*>().isEmpty());
    }
}

// To assistive technology the window is a frame; the sidebar's group headings
// are headings that cannot be selected, and selecting an entry through its
// accessible action shows its pane, as a click does.
TEST_F(SettingsWindowTest, TheSidebarIsDrivenThroughItsAccessibleInterface)
{
    controller->present({});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(controller->window())->role(), QAccessible::Window);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(controller->window())->text(QAccessible::Name), "Qelt 设置");
    QListWidget* sidebar = controller->rootView()->sidebar();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(sidebar);
    EXPECT_EQ(list->text(QAccessible::Name), "设置页面");
    ASSERT_EQ(list->childCount(), sidebar->count());
    QStringList headings;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* row = list->child(i);
        if (row->role() == QAccessible::Heading) {
            headings << row->text(QAccessible::Name);
            EXPECT_FALSE(row->state().selectable);
            continue;
        }
        const auto pane = settingsPaneFromRawValue(sidebar->item(i)->data(Qt::UserRole).toString());
        ASSERT_TRUE(pane);
        SCOPED_TRACE(rawValue(*pane).toStdString());
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(controller->rootView()->pane(), *pane);
        EXPECT_EQ(find<QLabel>(controller->rootView(), "paneTitle")->text(), title(*pane));
        EXPECT_TRUE(row->state().selected);
    }
    EXPECT_EQ(headings, (QStringList { "功能", "通用" }));
}

TEST_F(SettingsWindowTest, ReopeningAClosedWindowClearsTheSelection)
{
    model->addInstance(presetNamed("openai"));
    model->addInstance(presetNamed("gemini"));
    const QUuid gemini = *model->selection();
    controller->present({});
    EXPECT_FALSE(model->selection()) << "presented while not on screen";

    model->setSelection(gemini);
    model->setRevealKey(true);
    controller->rootView()->setPane(SettingsPane::routing);
    controller->present({});
    EXPECT_EQ(model->selection(), gemini) << "still visible: the selection stays";
    EXPECT_EQ(controller->rootView()->pane(), SettingsPane::services);
    EXPECT_EQ(find<QLineEdit>(controller->rootView(), "nameField")->text(), "Gemini");

    controller->window()->close();
    EXPECT_FALSE(controller->window()->isVisible());
    controller->present({});
    EXPECT_FALSE(model->selection());
    EXPECT_FALSE(model->revealKey());
    EXPECT_FALSE(shown(find<QWidget>(controller->rootView(), "configSection")));
}

// What a pane reports within one presentation is what the next pane built in
// that presentation starts from; the next presentation starts from the
// coordinator's context again.
TEST_F(SettingsWindowTest, ReportedListsAndLanguageStayCurrentWithinAPresentation)
{
    FakeSettingsContext fake;
    fake.values.actions = ActionCatalog::seed();
    fake.values.rewriteProfiles = RewriteProfileCatalog::builtins();
    fake.values.rewriteLanguage = TranslationLanguage::english;
    controller->present(fake.context());
    const SettingsContext& context = controller->rootView()->context();

    QList<ActionDefinition> actions = fake.values.actions;
    actions[0].isEnabled = false;
    actions.removeLast();
    context.onActionsChanged(actions);
    QList<RewriteProfile> profiles = fake.values.rewriteProfiles;
    std::swap(profiles[0], profiles[1]);
    context.onRewriteProfilesChanged(profiles);
    context.onRewriteLanguageChanged(TranslationLanguage::japanese);

    EXPECT_EQ(context.actions, actions);
    EXPECT_EQ(context.rewriteProfiles, profiles);
    EXPECT_EQ(context.rewriteLanguage, TranslationLanguage::japanese);
    ASSERT_EQ(
        fake.names(), (QStringList { "onActionsChanged", "onRewriteProfilesChanged", "onRewriteLanguageChanged" }));
    EXPECT_EQ(fake.calls[0].argument<QList<ActionDefinition>>(), actions);
    EXPECT_EQ(fake.calls[1].argument<QList<RewriteProfile>>(), profiles);
    EXPECT_EQ(fake.calls[2].argument<TranslationLanguage>(), TranslationLanguage::japanese);

    controller->rootView()->setPane(SettingsPane::routing);
    EXPECT_EQ(controller->rootView()->context().actions, actions) << "switching panes keeps it";

    controller->present(fake.context());
    EXPECT_EQ(controller->rootView()->context().actions, fake.values.actions);
    EXPECT_EQ(controller->rootView()->context().rewriteLanguage, TranslationLanguage::english);
}

// Without a tray the window stands in for the tray menu: the menu's commands
// that no pane offers stand under the sidebar, with the menu's titles as
// their names, reached with Tab after the sidebar; pause reads as the state
// is, and the clipboard's picture is not offered while paused. With a tray
// there is no such row. Each command calls its callback once.
TEST_F(SettingsWindowTest, WithoutATrayTheMenusCommandsStandUnderTheSidebar)
{
    struct Case {
        const char* name;
        bool trayMissing;
        bool paused;
        QStringList calls; // after a click on each button, top to bottom
    };
    const Case cases[] = {
        { "a tray", false, false, {} },
        { "no tray", true, false, { "onTranslateClipboardImage", "onTogglePause", "onQuit" } },
        { "no tray, paused", true, true, { "onTogglePause", "onQuit" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsContext fake;
        fake.values.trayMissing = c.trayMissing;
        fake.values.paused = c.paused;
        controller->present(fake.context());
        SettingsRootView* root = controller->rootView();
        // Content that replaces what a shown window showed shows from the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return root->isVisible(); }));
        ASSERT_NE(root->trayCommands(), nullptr);
        EXPECT_EQ(shown(root->trayCommands()), c.trayMissing);
        auto* translate = find<QPushButton>(root, "translateClipboardImageButton");
        auto* pause = find<QPushButton>(root, "togglePauseButton");
        auto* quit = find<QPushButton>(root, "quitButton");
        ASSERT_TRUE(translate && pause && quit);
        const QList<QWidget*> stops = PaneKit::tabStops(root);
        const qsizetype afterSidebar = stops.indexOf(root->sidebar()) + 1;
        if (!c.trayMissing) {
            EXPECT_FALSE(stops.contains(pause));
            continue;
        }
        const QStringList titles { "翻译剪贴板图片", c.paused ? "继续" : "暂停", "退出 Qelt" };
        const QList<QPushButton*> buttons { translate, pause, quit };
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->text(), titles[i]);
            EXPECT_EQ(QAccessible::queryAccessibleInterface(buttons[i])->text(QAccessible::Name), titles[i]);
            EXPECT_EQ(QAccessible::queryAccessibleInterface(buttons[i])->role(), QAccessible::Button);
        }
        EXPECT_EQ(translate->isEnabled(), !c.paused);
        QList<QWidget*> expectedStops { pause, quit };
        if (!c.paused) {
            expectedStops.prepend(translate);
        }
        EXPECT_EQ(stops.mid(afterSidebar, expectedStops.size()), expectedStops);

        for (QPushButton* button : buttons) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_EQ(fake.names(), c.calls);
        const QList<FakeSettingsContext::Call> toggles = fake.callsOf("onTogglePause");
        ASSERT_EQ(toggles.size(), 1);
        EXPECT_EQ(toggles.first().argument<bool>(), !c.paused) << "pause asks for the other state";
        EXPECT_EQ(pause->text(), titles[1]) << "the label waits for the system to pause or continue";
    }
}

// The row follows the system while the window shows: a tray that comes or
// goes, a pause or a continue from anywhere (the tray menu, secure input).
TEST_F(SettingsWindowTest, TheMenusCommandsFollowTheTrayAndThePauseWhileShown)
{
    FakeSettingsContext fake;
    controller->present(fake.context());
    SettingsRootView* root = controller->rootView();
    auto* translate = find<QPushButton>(root, "translateClipboardImageButton");
    auto* pause = find<QPushButton>(root, "togglePauseButton");
    ASSERT_TRUE(translate && pause);
    struct Step {
        const char* name;
        bool trayMissing;
        bool paused;
    };
    const Step steps[] = {
        { "the tray goes", true, false },
        { "paused by secure input", true, true },
        { "secure input ends", true, false },
        { "the tray comes while paused", false, true },
        { "the tray goes again while paused", true, true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        controller->setTrayState(step.trayMissing, step.paused);
        EXPECT_EQ(shown(root->trayCommands()), step.trayMissing);
        EXPECT_EQ(pause->text(), step.paused ? "继续" : "暂停");
        EXPECT_EQ(translate->isEnabled(), !step.paused);
        EXPECT_EQ(root->context().paused, step.paused);
    }
    QTest::mouseClick(pause, Qt::LeftButton);
    ASSERT_EQ(fake.callsOf("onTogglePause").size(), 1);
    EXPECT_FALSE(fake.callsOf("onTogglePause").first().argument<bool>()) << "continue, as the label says";
}

// Ctrl+Q in the window quits, as the tray menu shows beside its quit, with a
// tray or without, whichever control has the focus; a key cap that records
// takes Ctrl+Q as the shortcut instead.
TEST_F(SettingsWindowTest, CtrlQQuitsWithOrWithoutATray)
{
    EXPECT_EQ(StatusItemController::shortcut(StatusItemController::Command::quit), QKeySequence("Ctrl+Q"));
    for (const bool trayMissing : { false, true }) {
        SCOPED_TRACE(trayMissing ? "no tray" : "a tray");
        FakeSettingsContext fake;
        fake.values.trayMissing = trayMissing;
        controller->present(fake.context());
        QWidget* window = controller->window();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        controller->rootView()->setPane(SettingsPane::general);
        controller->rootView()->sidebar()->setFocus();
        QTest::keyClick(controller->rootView()->sidebar(), Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(fake.names(), QStringList { "onQuit" });

        controller->rootView()->setPane(SettingsPane::shortcuts);
        auto* cap = find<ShortcutRecorder>(controller->rootView(), "rewriteShortcut");
        ASSERT_NE(cap, nullptr);
        QTest::mouseClick(cap, Qt::LeftButton);
        ASSERT_TRUE(cap->isFiltering());
        QTest::keyClick(cap, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_FALSE(cap->isFiltering());
        EXPECT_EQ(fake.callsOf("onQuit").size(), 1) << "recorded, not quit";
        window->close();
    }
}

// A palette as a desktop theme hands it over, before Qelt shades its selection
// colour: a dark theme's light blue under white selected text reads at 2.3:1.
QPalette themePalette(bool dark, const QColor& highlight, const QColor& highlightedText)
{
    QPalette palette = QApplication::style()->standardPalette();
    const QColor window = dark ? QColor(45, 45, 48) : QColor(239, 239, 239);
    const QColor base = dark ? QColor(30, 30, 32) : QColor(255, 255, 255);
    const QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    for (auto group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, ink);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, base);
        palette.setColor(group, QPalette::Text, ink);
        palette.setColor(group, QPalette::Button, dark ? QColor(55, 55, 58) : window);
        palette.setColor(group, QPalette::ButtonText, ink);
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::HighlightedText, highlightedText);
    }
    return palette;
}

// The desktop's theme switched while the window is open, light to dark and
// back, on every pane: the sidebar and its selected entry, a list's selected
// row, captions and warnings are shaded again for the new theme, every text
// reads at 4.5:1 against what is drawn behind it and every control's edge at
// 3:1, drawn as the program draws them.
TEST_F(SettingsWindowTest, AThemeSwitchedWhileOpenIsShadedAgain)
{
    const ProgramStyle program;
    struct Theme {
        const char* name;
        QPalette palette;
    };
    const Theme light { "light", themePalette(false, QColor(48, 140, 198), Qt::white) };
    const Theme themes[] = {
        { "dark, light blue selection", themePalette(true, QColor(61, 174, 233), Qt::white) },
        light,
        { "light, pale selection under white text", themePalette(false, QColor(200, 225, 255), Qt::white) },
    };
    const auto findingsOf = [](QWidget* window) {
        QStringList lines;
        for (const gallery::Finding& finding :
            gallery::checkPage(window, QApplication::palette().color(QPalette::Window), false)) {
            lines << finding.path + QStringLiteral(": ") + finding.text + QStringLiteral(": ") + finding.reason;
        }
        return lines;
    };

    const QPalette former = QApplication::palette();
    model->addInstance(presetNamed(QStringLiteral("openai")));
    model->addInstance(presetNamed(QStringLiteral("deepseek")));
    QApplication::setPalette(light.palette);
    {
        const OverlayColor::LegibleSelection legible;
        FakeSettingsContext fake;
        fake.values.actions = ActionCatalog::seed();
        controller->present(fake.context());
        QWidget* window = controller->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        for (SettingsPane pane : allSettingsPanes) {
            SCOPED_TRACE(rawValue(pane).toStdString());
            QApplication::setPalette(light.palette);
            controller->rootView()->setPane(pane);
            // A selected row where the pane has a list.
            if (auto* list = window->findChild<QListWidget*>(QStringLiteral("serviceList"))) {
                list->setCurrentRow(1);
            }
            if (auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("actionTree"))) {
                tree->setCurrentItem(tree->topLevelItem(0));
            }
            ASSERT_TRUE(waitUntil([&] { return findingsOf(window).isEmpty(); }, 2000, 50))
                << findingsOf(window).join(QLatin1Char('\n')).toStdString();
            for (const Theme& theme : themes) {
                SCOPED_TRACE(theme.name);
                QApplication::setPalette(theme.palette);
                const QPalette now = QApplication::palette();
                EXPECT_GE(
                    OverlayColor::contrast(now.color(QPalette::Highlight), now.color(QPalette::HighlightedText)), 4.5)
                    << "the selection is shaded for the new theme";
                EXPECT_TRUE(waitUntil([&] { return findingsOf(window).isEmpty(); }, 2000, 50))
                    << findingsOf(window).join(QLatin1Char('\n')).toStdString();
            }
        }
        window->close();
    }
    QApplication::setPalette(former);
}

TEST(SettingsRowTest, FieldsLineUpWithAndWithoutLabelNoteAndAccessory)
{
    QWidget form;
    auto* column = new QVBoxLayout(&form);
    auto* withNote = new SettingsRow("模型", QString("一行说明"), new QLineEdit, new QLabel("拉取"));
    auto* bare = new SettingsRow(QString(), std::nullopt, new QLineEdit, nullptr);
    column->addWidget(withNote);
    column->addWidget(bare);
    form.resize(520, 200);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(withNote->field()->x(), SettingsRow::labelWidth + SettingsRow::spacing);
    EXPECT_EQ(bare->field()->x(), withNote->field()->x());
    EXPECT_EQ(bare->field()->width(), withNote->field()->width());
    EXPECT_EQ(bare->accessory()->width(), SettingsRow::accessoryWidth);
    EXPECT_EQ(bare->note(), nullptr);
    ASSERT_NE(withNote->note(), nullptr);
    EXPECT_EQ(withNote->note()->x() + withNote->note()->contentsMargins().left(), withNote->field()->x());
    EXPECT_GT(withNote->note()->y(), withNote->field()->y());
    EXPECT_GT(withNote->sizeHint().height(), bare->sizeHint().height());
}

// The rows of a window share one label column, as wide as their widest label
// on one line: labels of two words read on one line and the fields still line
// up; a label longer than the widest column wraps in it. A row shown later
// widens the column of the rows already there.
TEST(SettingsRowTest, RowsShareALabelColumnThatHoldsTheirLabelsOnOneLine)
{
    const auto lines = [](const SettingsRow* row) {
        const QLabel* label = row->label();
        return double(label->heightForWidth(label->width())) / QFontMetricsF(label->font()).height();
    };
    QWidget form;
    auto* column = new QVBoxLayout(&form);
    auto* model = new SettingsRow("Model", QString("A note under the field"), new QLineEdit, nullptr);
    auto* language = new SettingsRow("Recognition languages", std::nullopt, new QLineEdit, nullptr);
    auto* bare = new SettingsRow(QString(), std::nullopt, new QLineEdit, nullptr);
    for (SettingsRow* row : { model, language, bare }) {
        column->addWidget(row);
    }
    form.resize(560, 300);
    form.show();
    QApplication::processEvents();
    EXPECT_GT(language->label()->width(), SettingsRow::labelWidth);
    EXPECT_LT(lines(language), 1.5) << "wraps in " << language->label()->width() << " px";
    for (const SettingsRow* row : { model, bare }) {
        EXPECT_EQ(row->label()->width(), language->label()->width());
        EXPECT_EQ(row->field()->x(), language->field()->x());
    }
    EXPECT_EQ(model->note()->x() + model->note()->contentsMargins().left(), model->field()->x());

    auto* longer = new SettingsRow("A label of far more words than any column of labels should be given room for",
        std::nullopt, new QLineEdit, nullptr);
    column->addWidget(longer);
    EXPECT_TRUE(waitUntil([&] { return longer->isVisible() && model->field()->x() == longer->field()->x(); }))
        << model->field()->x() << " and " << longer->field()->x();
    EXPECT_EQ(longer->label()->width(), SettingsRow::widestLabelWidth);
    EXPECT_GT(lines(longer), 1.5);
}

} // namespace
