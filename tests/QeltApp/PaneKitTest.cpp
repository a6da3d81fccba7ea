#include "TextCheck.h"

#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltCore/Strings.h"
#include "common/WaitUntil.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace qelt;

namespace
{

double luminance(const QColor& colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette paletteWithWindow(const QColor& window, const QColor& text)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

struct English {
    English()
    {
        EXPECT_TRUE(strings::installTranslations(QStringLiteral("en")));
    }
    ~English()
    {
        strings::removeTranslations();
    }
};

} // namespace

// A switch reports a user's change (click or Space) once, and never a change
// made by code: filling a pane must not look like the user's doing.
TEST(ToggleSwitch, ReportsTheUsersChangesOnly)
{
    QWidget window;
    auto* toggle = new ToggleSwitch(QStringLiteral("显示"), &window);
    window.show();
    QSignalSpy clicks(toggle, &QAbstractButton::clicked);

    toggle->setChecked(true);
    toggle->setChecked(false);
    EXPECT_EQ(clicks.count(), 0);

    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_TRUE(clicks.at(0).at(0).toBool());
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_FALSE(clicks.at(1).at(0).toBool());
    EXPECT_EQ(toggle->accessibleName(), "显示");
    EXPECT_NE(toggle->focusPolicy(), Qt::NoFocus);
}

TEST(SegmentedControl, ReportsAPickOncePerRealChange)
{
    QWidget window;
    auto* control = new SegmentedControl({ "纸面", "卡片", "玻璃" }, QStringLiteral("浮层材质"), &window);
    window.show();
    QSignalSpy picks(control, &SegmentedControl::picked);
    EXPECT_EQ(control->currentIndex(), 0);

    control->setCurrentIndex(2);
    EXPECT_EQ(control->currentIndex(), 2);
    EXPECT_EQ(picks.count(), 0) << "set from code";

    struct Click {
        int segment;
        int expectedPicks;
    };
    // The segment already chosen (2, set from code) reports nothing; each other one once.
    const Click clicks[] = { { 2, 0 }, { 0, 1 }, { 0, 1 }, { 1, 2 } };
    for (const Click& click : clicks) {
        QTest::mouseClick(control->segment(click.segment), Qt::LeftButton);
        EXPECT_EQ(control->currentIndex(), click.segment);
        EXPECT_EQ(picks.count(), click.expectedPicks) << "after a click on " << click.segment;
    }
    EXPECT_EQ(picks.last().at(0).toInt(), 1);
    EXPECT_EQ(control->accessibleName(), "浮层材质");
    for (int i = 0; i < control->count(); ++i) {
        EXPECT_FALSE(control->segment(i)->accessibleName().isEmpty());
    }
}

TEST(WarningLine, ShowsWhileThereIsAMessageInAReadableOrange)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* line = new WarningLine(&window);
    column->addWidget(line);
    window.show();
    EXPECT_FALSE(line->isVisible());
    line->setMessage(QStringLiteral("快捷键被占用"));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->message(), "快捷键被占用");
    EXPECT_EQ(line->accessibleName(), "快捷键被占用");
    line->setMessage(std::nullopt);
    EXPECT_FALSE(line->isVisible());

    struct Mode {
        const char* name;
        QColor window;
        QColor text;
    };
    const Mode modes[] = {
        { "light", QColor(246, 245, 244), QColor(30, 30, 30) },
        { "light on white", QColor(255, 255, 255), QColor(0, 0, 0) },
        { "dark", QColor(36, 36, 36), QColor(238, 238, 238) },
        { "dark on black", QColor(0, 0, 0), QColor(255, 255, 255) },
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        QWidget host;
        host.setPalette(paletteWithWindow(mode.window, mode.text));
        WarningLine warning(&host);
        const QColor orange = WarningLine::warningColor(&warning);
        EXPECT_GE(contrast(orange, mode.window), 4.5);
        EXPECT_GT(orange.red(), orange.green()) << "reads as orange";
        EXPECT_GT(orange.green(), orange.blue());
    }
}

TEST(HintLine, ShowsItsTextBesideTheSymbol)
{
    HintLine hint(QStringLiteral("info.circle"), QStringLiteral("改动立即生效"));
    EXPECT_EQ(hint.text(), "改动立即生效");
    hint.setText(QStringLiteral("重启后生效"));
    EXPECT_EQ(hint.label()->text(), "重启后生效");
}

// An icon-only button says what it does in either language; its tooltip may
// say more.
TEST(SymbolButton, AddAndRemoveAreNamedInBothLanguages)
{
    struct Case {
        bool english;
        const char* plus;
        const char* minus;
    };
    const Case cases[] = { { false, "添加", "删除" }, { true, "Add", "Remove" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english ? "en" : "zh");
        std::optional<English> english;
        if (c.english) {
            english.emplace();
        }
        QWidget parent;
        SymbolButton* plus = SymbolButton::plus(QStringLiteral("新建动作"), &parent);
        SymbolButton* minus = SymbolButton::minus(QStringLiteral("删除选中的动作"), &parent);
        EXPECT_EQ(plus->accessibleName(), c.plus);
        EXPECT_EQ(minus->accessibleName(), c.minus);
        EXPECT_EQ(plus->toolTip(), "新建动作");
        EXPECT_EQ(plus->symbol(), "plus");
        EXPECT_EQ(minus->symbol(), "minus");
        EXPECT_FALSE(plus->icon().isNull());
    }
    SymbolButton eye(QStringLiteral("eye"), QStringLiteral("显示 / 隐藏 API Key"));
    EXPECT_EQ(eye.toolTip(), "显示 / 隐藏 API Key") << "a name without a tooltip becomes the tooltip";
    eye.setSymbol(QStringLiteral("eye.slash"));
    EXPECT_EQ(eye.symbol(), "eye.slash");
}

// A field is heard with its label: the label is the buddy of the focusable
// widget of the field and lends it its text, unless the field has a name.
TEST(PaneKit, TiesALabelToItsField)
{
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*&)> field; // returns the field, sets the focusable part
        const char* presetName;
        const char* expectedName;
    };
    const Case cases[] = {
        { "plain field",
            [](QWidget*& focus) {
                focus = new QLineEdit;
                return focus;
            },
            "", "模型" },
        { "composite field",
            [](QWidget*& focus) {
                auto* box = new QWidget;
                auto* row = new QHBoxLayout(box);
                auto* caption = new QLabel(QStringLiteral("前缀"), box);
                row->addWidget(caption);
                focus = new QComboBox(box);
                row->addWidget(focus);
                return box;
            },
            "", "模型" },
        { "named field",
            [](QWidget*& focus) {
                focus = new QLineEdit;
                return focus;
            },
            "模型名称", "模型名称" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        QWidget* focus = nullptr;
        QWidget* field = c.field(focus);
        field->setParent(&parent);
        focus->setAccessibleName(QString::fromUtf8(c.presetName));
        auto* label = new QLabel(QStringLiteral("模型"), &parent);
        PaneKit::tieLabel(label, field);
        EXPECT_EQ(label->buddy(), focus);
        EXPECT_EQ(focus->accessibleName(), QString::fromUtf8(c.expectedName));
    }

    // A settings row does it for its own label.
    auto* field = new QComboBox;
    SettingsRow row(QStringLiteral("协议"), std::nullopt, field, nullptr);
    EXPECT_EQ(row.label()->buddy(), field);
    EXPECT_EQ(field->accessibleName(), "协议");
}

namespace
{

QAccessibleActionInterface* actionsOf(QAccessibleInterface* accessible)
{
    return accessible ? accessible->actionInterface() : nullptr;
}

} // namespace

// A button with a menu opens it through its accessible action as a click
// does, and the open menu is its child in the accessibility tree; an item
// pressed there runs and closes the menu. The caller of the action gets its
// answer before the menu opens: an open menu runs an event loop of its own.
TEST(PaneKit, AMenuButtonOpensItsMenuThroughItsAccessibleAction)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    SymbolButton* add = SymbolButton::plus(QStringLiteral("从预设新建一条服务"), &window);
    layout->addWidget(add);
    auto* menu = new QMenu(add);
    int picked = 0;
    menu->addAction(QStringLiteral("OpenAI"), [&picked] { ++picked; });
    add->setInstantMenu(menu);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(add);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(QAccessible::Name), "添加");
    EXPECT_EQ(button->text(QAccessible::Description), "从预设新建一条服务");
    EXPECT_TRUE(button->state().hasPopup);
    EXPECT_EQ(button->childCount(), 0) << "a closed menu is not in the tree";
    ASSERT_NE(actionsOf(button), nullptr);
    EXPECT_TRUE(actionsOf(button)->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // The menu runs its own loop once open: what follows runs inside it.
    bool checked = false;
    QObject::connect(menu, &QMenu::aboutToShow, &window, [&] {
        QTimer::singleShot(0, &window, [&] {
            ASSERT_TRUE(menu->isVisible());
            EXPECT_TRUE(button->state().expanded);
            ASSERT_EQ(button->childCount(), 1);
            QAccessibleInterface* open = button->child(0);
            ASSERT_NE(open, nullptr);
            EXPECT_EQ(open->object(), menu);
            EXPECT_EQ(button->indexOfChild(open), 0);
            ASSERT_EQ(open->childCount(), 1);
            QAccessibleInterface* item = open->child(0);
            EXPECT_EQ(item->text(QAccessible::Name), "OpenAI");
            actionsOf(item)->doAction(QAccessibleActionInterface::pressAction());
            checked = true;
        });
    });
    actionsOf(button)->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(menu->isVisible()) << "nothing opens while the caller waits for its answer";
    ASSERT_TRUE(test::waitUntil([&] { return checked && !menu->isVisible(); }));
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(button->childCount(), 0);
}

// A control that opens nothing is pressed through its accessible action too.
TEST(PaneKit, ASymbolButtonIsPressedThroughItsAccessibleAction)
{
    QWidget window;
    SymbolButton eye(QStringLiteral("eye"), QStringLiteral("显示 / 隐藏 API Key"), &window);
    int clicks = 0;
    QObject::connect(&eye, &QToolButton::clicked, [&clicks] { ++clicks; });
    window.show();
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&eye);
    EXPECT_EQ(button->role(), QAccessible::PushButton);
    EXPECT_EQ(button->text(QAccessible::Name), "显示 / 隐藏 API Key");
    actionsOf(button)->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(test::waitUntil([&] { return clicks == 1; }));
}

// A window built on a plain widget is a frame (a window) to assistive
// technology, not a filler, even when Qt made its interface before.
TEST(PaneKit, AWidgetTakesTheRoleItIsGiven)
{
    QWidget window;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Client);
    PaneKit::setAccessibleRole(&window, QAccessible::Window);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Window);
}

// The rows of a headed list without flags are headings: heard as headings,
// never selected, with no action; an entry's action makes it current as a
// click does.
TEST(PaneKit, AHeadedListHasHeadingsAndEntriesThatItsActionSelects)
{
    QListWidget list;
    for (const char* text : { "# 功能", "模型", "任务分配", "# 通用", "通用" }) {
        auto* item = new QListWidgetItem(QString::fromUtf8(text).remove(QStringLiteral("# ")), &list);
        if (text[0] == '#') {
            item->setFlags(Qt::NoItemFlags);
        }
    }
    list.item(2)->setData(Qt::AccessibleTextRole, QStringLiteral("任务分配（路由）"));
    PaneKit::setHeadedList(&list);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&list);
    EXPECT_EQ(accessible->role(), QAccessible::List);
    ASSERT_EQ(accessible->childCount(), 5);

    struct Case {
        int row;
        QAccessible::Role role;
        const char* name;
        bool selectable;
    };
    const Case cases[] = {
        { 0, QAccessible::Heading, "功能", false },
        { 1, QAccessible::ListItem, "模型", true },
        { 2, QAccessible::ListItem, "任务分配（路由）", true },
        { 3, QAccessible::Heading, "通用", false },
        { 4, QAccessible::ListItem, "通用", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        QAccessibleInterface* row = accessible->child(c.row);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row, accessible->child(c.row)) << "one interface per row";
        EXPECT_EQ(accessible->indexOfChild(row), c.row);
        EXPECT_EQ(row->parent(), accessible);
        EXPECT_EQ(row->role(), c.role);
        EXPECT_EQ(row->text(QAccessible::Name), c.name);
        EXPECT_EQ(row->state().selectable, c.selectable);
        EXPECT_EQ(row->rect().center(), list.viewport()->mapToGlobal(list.visualItemRect(list.item(c.row)).center()));
        EXPECT_EQ(actionsOf(row)->actionNames().isEmpty(), !c.selectable);
        actionsOf(row)->doAction(QAccessibleActionInterface::pressAction());
        if (c.selectable) {
            EXPECT_EQ(list.currentRow(), c.row);
            EXPECT_TRUE(list.item(c.row)->isSelected());
            EXPECT_TRUE(row->state().selected);
        } else {
            EXPECT_NE(list.currentRow(), c.row) << "a heading is never selected";
        }
    }
    const QPoint middle = list.viewport()->mapToGlobal(list.visualItemRect(list.item(1)).center());
    EXPECT_EQ(accessible->childAt(middle.x(), middle.y()), accessible->child(1));

    // Rows added later are new rows to assistive technology too.
    list.addItem(QStringLiteral("关于"));
    ASSERT_EQ(accessible->childCount(), 6);
    EXPECT_EQ(accessible->child(5)->text(QAccessible::Name), "关于");
}

// Tab follows the layout, not the order the widgets were made in: a row's
// field before the buttons beside it, a grid row by row, a hidden control
// skipped, wrapping round at both ends.
TEST(PaneKit, TabStopsFollowTheLayout)
{
    QWidget root;
    auto* column = new QVBoxLayout(&root);
    // The buttons first, as a pane that builds a row's accessory before its field does.
    auto* accessory = new QWidget;
    auto* tools = new QHBoxLayout(accessory);
    auto* pick = new QPushButton(QStringLiteral("选择"), accessory);
    auto* fetch = new QPushButton(QStringLiteral("拉取"), accessory);
    tools->addWidget(pick);
    tools->addWidget(fetch);
    auto* field = new QLineEdit;
    column->addWidget(new SettingsRow(QStringLiteral("模型"), std::nullopt, field, accessory));
    auto* grid = new QGridLayout;
    auto* second = new QLineEdit;
    auto* first = new QLineEdit;
    auto* hidden = new QLineEdit;
    grid->addWidget(second, 1, 0);
    grid->addWidget(first, 0, 0);
    grid->addWidget(hidden, 0, 1);
    column->addLayout(grid);
    auto* outside = new QPushButton(QStringLiteral("外面"), &root); // placed by no layout
    auto* disabled = new QPushButton(QStringLiteral("不可用"));
    disabled->setEnabled(false);
    column->addWidget(disabled);
    hidden->hide();
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

    const QList<QWidget*> expected { field, pick, fetch, first, second, outside };
    EXPECT_EQ(PaneKit::tabStops(&root), expected);

    field->setFocus();
    QList<QWidget*> forward { field };
    for (int i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(PaneKit::moveFocus(&root, true));
        forward << QApplication::focusWidget();
    }
    EXPECT_EQ(forward, expected + QList<QWidget*> { field }) << "wraps round to the first";
    ASSERT_TRUE(PaneKit::moveFocus(&root, false));
    EXPECT_EQ(QApplication::focusWidget(), outside) << "and back to the last";
}

namespace
{

// A checkable button a pane draws itself (as the appearance pane's swatches).
class PaintedSwitch : public QAbstractButton
{
public:
    explicit PaintedSwitch(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
    }
};

} // namespace

// Every way of switching a checkable control of the kit is a click, so that
// what a pane does on the click (storing the setting) runs however it was
// switched: the mouse, Space, Enter, and the accessible "Toggle" and "Press"
// (Qt's own interface answers "Toggle" with a change that clicks nothing).
TEST(PaneKit, EveryWayOfSwitchingACheckableControlClicksIt)
{
    struct Kind {
        const char* name;
        std::function<QAbstractButton*(QWidget*)> make;
        QAccessible::Role role;
    };
    const Kind kinds[] = {
        { "switch", [](QWidget* window) { return new ToggleSwitch(QStringLiteral("显示"), window); },
            QAccessible::CheckBox },
        { "segment of a segmented control",
            [](QWidget* window) {
                auto* control = new SegmentedControl({ "纸面", "卡片" }, QStringLiteral("浮层材质"), window);
                return control->segment(1);
            },
            QAccessible::RadioButton },
        { "segment of a pane's own group",
            [](QWidget* window) {
                auto* group = new QButtonGroup(window);
                auto* chosen = new SegmentButton(QStringLiteral("紧凑"), window);
                auto* other = new SegmentButton(QStringLiteral("标准"), window);
                window->layout()->addWidget(chosen);
                group->addButton(chosen);
                group->addButton(other);
                chosen->setChecked(true);
                return other;
            },
            QAccessible::RadioButton },
        { "check box",
            [](QWidget* window) {
                auto* box = new QCheckBox(QStringLiteral("鼠标悬停时显示文字提示"), window);
                PaneKit::useKitSwitch(box);
                return box;
            },
            QAccessible::CheckBox },
        { "a pane's own checkable button",
            [](QWidget* window) {
                auto* swatch = new PaintedSwitch(window);
                swatch->setAccessibleName(QStringLiteral("粉"));
                PaneKit::useKitSwitch(swatch);
                return swatch;
            },
            QAccessible::CheckBox },
    };
    struct Way {
        const char* name;
        std::function<void(QAbstractButton*)> use;
    };
    const auto act = [](const QString& action) {
        return [action](QAbstractButton* button) {
            actionsOf(QAccessible::queryAccessibleInterface(button))->doAction(action);
        };
    };
    const Way ways[] = {
        { "mouse",
            [](QAbstractButton* button) {
                QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
            } },
        { "Space", [](QAbstractButton* button) { QTest::keyClick(button, Qt::Key_Space); } },
        { "Enter", [](QAbstractButton* button) { QTest::keyClick(button, Qt::Key_Return); } },
        { "keypad Enter", [](QAbstractButton* button) { QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier); } },
        { "accessible Toggle", act(QAccessibleActionInterface::toggleAction()) },
        { "accessible Press", act(QAccessibleActionInterface::pressAction()) },
    };
    for (const Kind& kind : kinds) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(kind.name) + ", " + way.name);
            QWidget window;
            new QHBoxLayout(&window);
            QAbstractButton* button = kind.make(&window);
            window.layout()->addWidget(button);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            button->setFocus();
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
            EXPECT_EQ(accessible->role(), kind.role);
            EXPECT_TRUE(accessible->state().checkable);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
            const QStringList actions = actionsOf(accessible)->actionNames();
            EXPECT_TRUE(actions.contains(QAccessibleActionInterface::toggleAction()))
                << actions.join(", ").toStdString();
            EXPECT_TRUE(actions.contains(QAccessibleActionInterface::pressAction()))
                << actions.join(", ").toStdString();

            const bool before = button->isChecked();
            QSignalSpy clicks(button, &QAbstractButton::clicked);
            way.use(button);
            ASSERT_TRUE(test::waitUntil([&] { return clicks.count() > 0; })) << "switched without a click";
            test::serveEventsFor(20);
            EXPECT_EQ(clicks.count(), 1);
            EXPECT_EQ(button->isChecked(), !before);
            EXPECT_EQ(accessible->state().checked, !before);
        }
    }
}

// A control that cannot be used is switched by none of them.
TEST(PaneKit, ADisabledSwitchIsNotSwitchedThroughItsActions)
{
    QWidget window;
    auto* toggle = new ToggleSwitch(QStringLiteral("显示"), &window);
    toggle->setEnabled(false);
    window.show();
    QSignalSpy clicks(toggle, &QAbstractButton::clicked);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toggle);
    EXPECT_FALSE(actionsOf(accessible)->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actionsOf(accessible)->doAction(QAccessibleActionInterface::toggleAction());
    QTest::keyClick(toggle, Qt::Key_Return);
    test::serveEventsFor(20);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(toggle->isChecked());
}

// A tree whose rows are drawn by row widgets shows each row's switch to
// assistive technology as the row's one child: named for what it switches,
// switched (by a click) through its actions, with the row as its parent. The
// rows follow the tree's order as a row expands and collapses, after the
// hidden header that the tree's own focus and selection events count.
TEST(PaneKit, ATreeOfRowControlsShowsEachRowsSwitch)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* tree = new QTreeWidget(&window);
    tree->setHeaderHidden(true);
    layout->addWidget(tree);
    PaneKit::setTreeWithRowControls(tree);
    QHash<QString, ToggleSwitch*> switches;
    const auto addRow = [&](QTreeWidgetItem* item, const QString& title) {
        item->setData(0, Qt::AccessibleTextRole, title);
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 0, 4, 0);
        line->addWidget(new QLabel(title, row));
        auto* toggle = new ToggleSwitch(QStringLiteral("显示 ") + title, row);
        line->addWidget(toggle);
        tree->setItemWidget(item, 0, row);
        switches.insert(title, toggle);
    };
    auto* translate = new QTreeWidgetItem(tree);
    addRow(translate, QStringLiteral("翻译"));
    auto* rewrite = new QTreeWidgetItem(tree);
    addRow(rewrite, QStringLiteral("改写"));
    auto* manager = new QTreeWidgetItem(rewrite);
    addRow(manager, QStringLiteral("给上级"));
    rewrite->setExpanded(true);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tree);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Tree);
    const auto rowNames = [accessible] {
        QStringList names;
        for (int i = 1; i < accessible->childCount(); ++i) {
            names << accessible->child(i)->text(QAccessible::Name);
        }
        return names;
    };
    QAccessibleInterface* header = accessible->child(0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
    EXPECT_TRUE(header->state().invisible);
    EXPECT_EQ(accessible->indexOfChild(header), 0);
    EXPECT_EQ(rowNames(), (QStringList { "翻译", "改写", "给上级" }));

    for (int i = 1; i < accessible->childCount(); ++i) {
        QAccessibleInterface* row = accessible->child(i);
        const QString title = row->text(QAccessible::Name);
        SCOPED_TRACE(title.toStdString());
        EXPECT_EQ(row, accessible->child(i)) << "one interface per row";
        EXPECT_EQ(row->role(), QAccessible::TreeItem);
        EXPECT_EQ(accessible->indexOfChild(row), i);
        EXPECT_EQ(row->parent(), accessible);
        ASSERT_EQ(row->childCount(), 1);
        QAccessibleInterface* control = row->child(0);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->object(), switches.value(title));
        EXPECT_EQ(control->text(QAccessible::Name), QStringLiteral("显示 ") + title);
        EXPECT_EQ(control->role(), QAccessible::CheckBox);
        EXPECT_EQ(control->parent(), row) << "the row, not the row's widget";
        EXPECT_EQ(row->indexOfChild(control), 0);
        EXPECT_TRUE(row->rect().contains(control->rect().center()));

        QSignalSpy clicks(switches.value(title), &QAbstractButton::clicked);
        actionsOf(control)->doAction(QAccessibleActionInterface::toggleAction());
        ASSERT_TRUE(test::waitUntil([&] { return clicks.count() == 1; }));
        EXPECT_TRUE(switches.value(title)->isChecked());
        EXPECT_TRUE(control->state().checked);

        actionsOf(row)->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(tree->currentItem()->data(0, Qt::AccessibleTextRole).toString(), title);
        EXPECT_TRUE(row->state().selected);
    }
    EXPECT_TRUE(accessible->child(2)->state().expandable);
    EXPECT_TRUE(accessible->child(2)->state().expanded);

    rewrite->setExpanded(false);
    EXPECT_EQ(rowNames(), (QStringList { "翻译", "改写" }));
    EXPECT_TRUE(accessible->child(2)->state().collapsed);
    rewrite->setExpanded(true);
    EXPECT_EQ(rowNames(), (QStringList { "翻译", "改写", "给上级" }));

    // A row taken away is gone from the tree.
    delete manager;
    EXPECT_EQ(rowNames(), (QStringList { "翻译", "改写" }));
}

namespace
{

// Palettes as a desktop hands them over, before Qelt shades its selection
// colour: white selected text on a light blue in the dark one.
QPalette desktopPalette(bool dark, const QColor& highlight, const QColor& highlightedText)
{
    QPalette palette = QApplication::style()->standardPalette();
    if (dark) {
        palette.setColor(QPalette::Window, QColor(45, 45, 48));
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Base, QColor(30, 30, 32));
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::Button, QColor(55, 55, 58));
        palette.setColor(QPalette::ButtonText, Qt::white);
        palette.setColor(QPalette::Mid, QColor(90, 90, 94));
    } else {
        palette.setColor(QPalette::Window, QColor(239, 239, 239));
        palette.setColor(QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::Button, QColor(239, 239, 239));
        palette.setColor(QPalette::ButtonText, Qt::black);
    }
    for (auto group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::HighlightedText, highlightedText);
    }
    return palette;
}

QString findingsText(const QList<gallery::Finding>& findings)
{
    QStringList lines;
    for (const gallery::Finding& finding : findings) {
        lines << finding.path + QStringLiteral(": ") + finding.text + QStringLiteral(": ") + finding.reason;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Every state of a segmented control reads at 4.5:1 in light and dark, with
// the desktop's own selection colour (a dark desktop's light blue under white
// text, a light selection under black text): the chosen segment, one under
// the pointer, one pressed, one with the keyboard's focus. The gallery's check
// judges the text against what is really drawn behind it.
TEST(SegmentedControl, EveryStateReadsInLightAndDark)
{
    struct Palette {
        const char* name;
        QPalette palette;
        QColor backdrop;
    };
    const Palette palettes[] = {
        { "light", desktopPalette(false, QColor(48, 140, 198), Qt::white), QColor(239, 239, 239) },
        { "dark, light blue selection", desktopPalette(true, QColor(61, 174, 233), Qt::white), QColor(45, 45, 48) },
        { "dark, dark selection under black text", desktopPalette(true, QColor(20, 60, 110), Qt::black),
            QColor(45, 45, 48) },
        { "light, pale selection", desktopPalette(false, QColor(200, 225, 255), Qt::white), QColor(239, 239, 239) },
    };
    struct State {
        const char* name;
        std::function<void(SegmentedControl*)> set;
    };
    const State states[] = {
        { "first chosen", [](SegmentedControl* control) { control->setCurrentIndex(0); } },
        { "last chosen", [](SegmentedControl* control) { control->setCurrentIndex(2); } },
        { "another under the pointer",
            [](SegmentedControl* control) { control->segment(1)->setAttribute(Qt::WA_UnderMouse, true); } },
        { "the chosen one under the pointer",
            [](SegmentedControl* control) { control->segment(0)->setAttribute(Qt::WA_UnderMouse, true); } },
        { "another pressed", [](SegmentedControl* control) { control->segment(2)->setDown(true); } },
        { "the chosen one pressed", [](SegmentedControl* control) { control->segment(0)->setDown(true); } },
        { "the chosen one focused", [](SegmentedControl* control) { control->segment(0)->setFocus(); } },
        { "another focused", [](SegmentedControl* control) { control->segment(1)->setFocus(); } },
    };
    for (const Palette& palette : palettes) {
        for (const State& state : states) {
            SCOPED_TRACE(std::string(palette.name) + ", " + state.name);
            QWidget window;
            auto* layout = new QHBoxLayout(&window);
            auto* control = new SegmentedControl(
                { QStringLiteral("纸面"), QStringLiteral("材质卡片"), QStringLiteral("液态玻璃") },
                QStringLiteral("材质"), &window);
            layout->addWidget(control);
            window.setPalette(palette.palette);
            window.setAutoFillBackground(true);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            state.set(control);
            for (int i = 0; i < control->count(); ++i) {
                const SegmentButton::Colours colours = SegmentButton::colours(palette.palette,
                    control->segment(i)->isChecked(), control->segment(i)->underMouse(), control->segment(i)->isDown());
                EXPECT_GE(contrast(colours.text, colours.fill), 4.5) << "segment " << i;
                EXPECT_EQ(control->segment(i)->palette().color(QPalette::ButtonText), colours.text)
                    << "its palette says the colour its text is drawn in";
            }
            const QList<gallery::Finding> findings = gallery::checkPage(&window, palette.backdrop, false);
            EXPECT_TRUE(findings.isEmpty()) << findingsText(findings).toStdString();
        }
    }
}

// Tab to a switch on a tree's row that is scrolled out of view scrolls the row
// into view, as it does for a control further down a form.
TEST(PaneKit, TabToASwitchOnAHiddenTreeRowScrollsItIntoView)
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* tree = new QTreeWidget(&root);
    tree->setHeaderHidden(true);
    tree->setFixedHeight(120);
    layout->addWidget(tree);
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < 30; ++i) {
        auto* item = new QTreeWidgetItem(tree);
        item->setSizeHint(0, QSize(0, 26));
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 0, 4, 0);
        line->addStretch(1);
        line->addWidget(new ToggleSwitch(QStringLiteral("显示 动作 %1").arg(i), row));
        tree->setItemWidget(item, 0, row);
        items << item;
    }
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    const auto shown
        = [tree](QTreeWidgetItem* item) { return tree->viewport()->rect().contains(tree->visualItemRect(item)); };
    ASSERT_FALSE(shown(items.last()));

    // Back from nowhere: the last stop, on the last row.
    ASSERT_TRUE(PaneKit::moveFocus(&root, false));
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "显示 动作 29");
    EXPECT_TRUE(shown(items.last()));
    EXPECT_FALSE(shown(items.first()));
    // Onward, round to the tree itself, then the first row's switch.
    ASSERT_TRUE(PaneKit::moveFocus(&root, true));
    EXPECT_EQ(QApplication::focusWidget(), tree);
    ASSERT_TRUE(PaneKit::moveFocus(&root, true));
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "显示 动作 0");
    EXPECT_TRUE(shown(items.first()));
}
