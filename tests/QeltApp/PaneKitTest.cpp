#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltCore/Strings.h"
#include "common/WaitUntil.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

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
