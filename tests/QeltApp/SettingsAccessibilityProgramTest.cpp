// The settings window of the real qelt program as a screen reader meets it,
// through the desktop's accessibility bus (AT-SPI): the window is a frame, the
// sidebar's group headings are headings, every entry selected through its
// accessible action shows its pane, and on every pane each control a keyboard
// reaches has a name and each field a label. The "+" of the services opens its
// menu through its action, and the menu is in the tree. One table over the
// sidebar's entries, so a pane added later is walked too. Runs under
// scripts/with-desktop.

#include "QeltApp/settings/SettingsPane.h"
#include "QeltApp/settings/SwitchSettings.h"
#include "QeltApp/settings/UILanguageSetting.h"
#include "QeltApp/support/AtspiDriver.h"
#include "QeltApp/support/ProgramFixture.h"
#include "QeltCore/UserDefaults.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/ActionStore.h"
#include "QeltPlatform/overlay/OverlayStyle.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace qelt;
using test::atspi::Node;
using test::atspi::Query;

namespace
{

class SettingsAccessibilityProgram : public test::ProgramFixture
{
protected:
    SettingsAccessibilityProgram()
        : ProgramFixture({})
    {
    }

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // On the accessibility bus whatever the desktop says.
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        useService(loopbackService());
        ASSERT_TRUE(test::atspi::connect());
    }

    // The settings window once it shows.
    Node openSettings()
    {
        startProgram(qelt, { QStringLiteral("--open-settings") });
        const Node app = test::atspi::waitForApplication(qelt.processId());
        EXPECT_TRUE(app) << "qelt is not on the accessibility bus\n" << log().toStdString();
        if (!app) {
            return {};
        }
        const Node window = test::atspi::waitForWindow(app, QStringLiteral("Qelt 设置"));
        EXPECT_TRUE(window) << "no settings window\n" << log().toStdString();
        return window;
    }

    // Shows the pane of a sidebar entry (not the group heading of the same
    // name) through the entry's accessible action.
    static bool showPane(const Node& window, const QString& title)
    {
        const Node sidebar = window.find(ATSPI_ROLE_LIST, QStringLiteral("设置页面"));
        const QList<Node> entries = sidebar ? sidebar.findAll(Query { ATSPI_ROLE_LIST_ITEM, title }) : QList<Node>();
        return !entries.isEmpty() && entries.last().doAction(QStringLiteral("Press"));
    }
};

bool isField(AtspiRole role)
{
    return role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_PASSWORD_TEXT
        || role == ATSPI_ROLE_COMBO_BOX || role == ATSPI_ROLE_SPIN_BUTTON;
}

// The pane on show: the panel named with the pane's title, beside the sidebar
// in the split (the title above it is a label of the same name, the sidebar's
// entry a list item).
Node shownPane(const Node& split, const QString& title)
{
    for (const Node& side : split.children()) {
        if (!side.isShowing()) {
            continue;
        }
        for (const Node& node : side.children()) {
            const AtspiRole role = node.role();
            if (node.isShowing() && node.name() == title && role != ATSPI_ROLE_LABEL && role != ATSPI_ROLE_LIST_ITEM
                && role != ATSPI_ROLE_HEADING) {
                return node;
            }
        }
    }
    return {};
}

} // namespace

TEST_F(SettingsAccessibilityProgram, EveryPaneIsReachedByItsEntryAndNamesItsControls)
{
    const Node window = openSettings();
    ASSERT_TRUE(window);
    EXPECT_EQ(window.role(), ATSPI_ROLE_FRAME) << window.describe().toStdString();
    const Node split = window.find(Query { ATSPI_ROLE_SPLIT_PANE, std::nullopt });
    ASSERT_TRUE(split) << "the splitter has no role of its own";

    const Node sidebar = window.find(ATSPI_ROLE_LIST, QStringLiteral("设置页面"));
    ASSERT_TRUE(sidebar);
    QStringList headings;
    QList<Node> entries;
    for (const Node& row : sidebar.children()) {
        if (row.role() == ATSPI_ROLE_HEADING) {
            headings << row.name();
            EXPECT_FALSE(row.has(ATSPI_STATE_SELECTABLE)) << row.describe().toStdString();
            EXPECT_TRUE(row.actions().isEmpty()) << row.describe().toStdString();
        } else {
            EXPECT_EQ(row.role(), ATSPI_ROLE_LIST_ITEM) << row.describe().toStdString();
            entries << row;
        }
    }
    EXPECT_EQ(headings, (QStringList { QStringLiteral("功能"), QStringLiteral("通用") }));
    ASSERT_EQ(entries.size(), qsizetype(std::size(allSettingsPanes)));

    // Last the services, so that the walk ends on the pane it started from.
    QList<qsizetype> order;
    for (qsizetype i = 1; i < entries.size(); ++i) {
        order << i;
    }
    order << 0;
    QString previous = entries[0].name();
    for (const qsizetype index : order) {
        const Node& entry = entries[index];
        const QString title = entry.name();
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(entry.actions().contains(QStringLiteral("Press"))) << entry.actions().join(", ").toStdString();
        ASSERT_TRUE(entry.doAction(QStringLiteral("Press")));
        Node pane;
        ASSERT_TRUE(test::atspi::waitUntil([&] {
            pane = shownPane(split, title);
            return bool(pane) && entry.isSelected();
        })) << "the pane does not follow its entry";
        if (previous != title) {
            EXPECT_FALSE(shownPane(split, previous)) << "the pane before is still on show";
        }
        previous = title;

        int controls = 0;
        for (const Node& node : pane.findAll([](const Node& candidate) { return candidate.isFocusable(); })) {
            ++controls;
            const AtspiRole role = node.role();
            const QString what = node.describe() + QStringLiteral(" at ")
                + QStringLiteral("%1,%2").arg(node.extents().x()).arg(node.extents().y());
            if (role == ATSPI_ROLE_COMBO_BOX) {
                // Named by the item it shows: only its label says what it picks.
                EXPECT_FALSE(node.labels().isEmpty()) << "a combo box without a label: " << what.toStdString();
            } else if (isField(role)) {
                EXPECT_FALSE(node.name().trimmed().isEmpty() && node.labels().isEmpty())
                    << "a field without a label: " << what.toStdString();
            } else {
                EXPECT_FALSE(node.name().trimmed().isEmpty()) << "a control without a name: " << what.toStdString();
            }
        }
        EXPECT_GT(controls, 0);
    }
}

// The window opened at launch, before the desktop answered whether Qelt may
// use its accessibility: the general pane says the permission Qelt found and
// uses, as the log does, and offers no button to grant it.
TEST_F(SettingsAccessibilityProgram, TheGeneralPaneSaysThePermissionQeltUses)
{
    const Node window = openSettings();
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitFor([this] { return log().contains(QStringLiteral("辅助功能授权：✅ 已授权")); }))
        << log().toStdString();
    ASSERT_TRUE(showPane(window, QStringLiteral("通用")));
    const Node screen = window.waitFor(Query { std::nullopt, QStringLiteral("屏幕录制：已授权") });
    ASSERT_TRUE(screen) << "the general pane does not show";
    EXPECT_TRUE(window.find(Query { std::nullopt, QStringLiteral("辅助功能：已授权") }));
    EXPECT_FALSE(window.find(Query { std::nullopt, QStringLiteral("辅助功能：未授权") }));
    EXPECT_FALSE(window.find(Query { ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("去系统设置授权…") }));
}

// An item of the interface-language list chosen through its accessible action,
// as a screen reader or voice control chooses it, is the interface language
// stored, as a click makes it, and the restart it asks for is offered.
TEST_F(SettingsAccessibilityProgram, AnItemOfTheLanguageListIsChosenThroughItsAccessibleAction)
{
    const Node window = openSettings();
    ASSERT_TRUE(window);
    ASSERT_TRUE(showPane(window, QStringLiteral("通用")));
    // A combo box is named by the item it shows, and labelled by its title.
    Node picker;
    ASSERT_TRUE(test::atspi::waitUntil([&] {
        const QList<Node> found = window.findAll([](const Node& node) {
            return node.role() == ATSPI_ROLE_COMBO_BOX && node.labels() == QStringList { QStringLiteral("界面语言") };
        });
        picker = found.isEmpty() ? Node() : found.first();
        return bool(picker);
    }));
    // The closed list is not on screen, but in the tree.
    const Node english = picker.find(Query { ATSPI_ROLE_LIST_ITEM, QStringLiteral("English"), false });
    ASSERT_TRUE(english) << picker.describe().toStdString();
    ASSERT_FALSE(english.actions().isEmpty());
    ASSERT_TRUE(english.doAction());
    EXPECT_TRUE(waitFor([this] {
        return UILanguageSetting::current(UserDefaults(defaultsPath())) == UILanguageSetting::Choice::english;
    })) << "chosen, but nothing stored\n"
        << log().toStdString();
    EXPECT_TRUE(window.waitFor(Query { ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("立即重启") }))
        << "the restart the choice asks for is not offered";
}

// A value the panes show is heard as itself with its row's title as its
// label: "版本" labels "0.1.0", not a second "版本"; the recognition languages'
// picker is heard by the languages it shows, labelled "识别语言".
TEST_F(SettingsAccessibilityProgram, ValuesAreHeardWithTheirTitles)
{
    const Node window = openSettings();
    ASSERT_TRUE(window);
    struct Case {
        QString pane;
        QString title;
        QRegularExpression value;
        AtspiRole role = ATSPI_ROLE_LABEL;
    };
    const Case cases[] = {
        { QStringLiteral("关于"), QStringLiteral("版本"), QRegularExpression(QStringLiteral("^\\d+\\.\\d+")) },
        { QStringLiteral("关于"), QStringLiteral("浮层材质"), QRegularExpression(QStringLiteral("^纸面$")) },
        { QStringLiteral("关于"), QStringLiteral("数据位置"),
            QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(home.filePath(".local/share/Qelt"))
                + QStringLiteral("$")) },
        { QStringLiteral("规则"), QStringLiteral("已装载"), QRegularExpression(QStringLiteral("^\\d+ 条$")) },
        { QStringLiteral("语言"), QStringLiteral("示例"), QRegularExpression(QStringLiteral("→.*→")) },
        { QStringLiteral("语言"), QStringLiteral("识别语言"), QRegularExpression(QStringLiteral("^(?!识别语言$).+")),
            ATSPI_ROLE_PUSH_BUTTON },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        ASSERT_TRUE(showPane(window, c.pane));
        QList<Node> values;
        ASSERT_TRUE(test::atspi::waitUntil([&] {
            values = window.findAll(
                [&c](const Node& node) { return node.role() == c.role && node.labels() == QStringList { c.title }; });
            return !values.isEmpty();
        })) << "nothing is labelled "
            << c.title.toStdString();
        ASSERT_EQ(values.size(), 1);
        EXPECT_TRUE(c.value.match(values.first().name()).hasMatch()) << values.first().describe().toStdString();
    }
}

// The action editor's fields, reached by pressing an action's row in the tree,
// are labelled by their titles: the icon's name field by "图标", though the
// symbol it draws stands beside it, and a prompt action's editor by "提示词",
// the title of its section. A built-in action's "前往「任务分配」" is heard as
// it reads, not as its row's title.
TEST_F(SettingsAccessibilityProgram, TheActionEditorsFieldsAreLabelledByTheirTitles)
{
    const Node window = openSettings();
    ASSERT_TRUE(window);
    ASSERT_TRUE(showPane(window, QStringLiteral("划选动作")));
    const Node tree = window.waitFor(Query { ATSPI_ROLE_TREE, std::nullopt });
    ASSERT_TRUE(tree);
    // The row of an action whose name starts with `title`.
    const auto press = [&tree](const QString& title) {
        const QList<Node> rows = tree.findAll(
            [&title](
                const Node& node) { return node.role() == ATSPI_ROLE_TABLE_CELL && node.name().startsWith(title); },
            false);
        return !rows.isEmpty() && rows.first().doAction(QStringLiteral("Press"));
    };
    const auto labelled = [&window](const QString& title) {
        return test::atspi::waitUntil([&] {
            return !window
                        .findAll([&title](const Node& node) {
                            return isField(node.role()) && node.labels() == QStringList { title };
                        })
                        .isEmpty();
        });
    };
    ASSERT_TRUE(press(QStringLiteral("翻译")));
    for (const QString& title : { QStringLiteral("名称"), QStringLiteral("图标") }) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_TRUE(labelled(title)) << "no field labelled " << title.toStdString();
    }
    EXPECT_TRUE(window.waitFor(Query { ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("前往「任务分配」") }))
        << "the button is not heard as it reads";
    EXPECT_FALSE(window.find(Query { ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("当前模型") }));

    ASSERT_TRUE(press(QStringLiteral("压缩成要点")));
    EXPECT_TRUE(labelled(QStringLiteral("提示词"))) << "the prompt's editor has no label";
}

// The "+" under the services opens its menu through its accessible action;
// the open menu is in the tree below it, and an entry pressed there adds the
// service, whose row says its name.
TEST_F(SettingsAccessibilityProgram, ThePlusMenuOpensAndAddsThroughTheAccessibleInterface)
{
    const Node window = openSettings();
    ASSERT_TRUE(window);
    const Node list = window.waitFor({ ATSPI_ROLE_LIST, QStringLiteral("服务") });
    ASSERT_TRUE(list);
    const auto rowNames = [&list] {
        QStringList names;
        for (const Node& row : list.children()) {
            if (row.role() == ATSPI_ROLE_LIST_ITEM) {
                names << row.name();
            }
        }
        return names;
    };
    ASSERT_EQ(rowNames().size(), 1);
    EXPECT_TRUE(rowNames().first().contains(QStringLiteral("Loopback"))) << rowNames().join(", ").toStdString();

    const QList<Node> adds = window.findAll([](const Node& node) { return node.name() == QStringLiteral("添加"); });
    ASSERT_EQ(adds.size(), 1);
    const Node add = adds.first();
    EXPECT_TRUE(add.has(ATSPI_STATE_FOCUSABLE));
    ASSERT_TRUE(add.doAction(QStringLiteral("Press"))) << add.actions().join(", ").toStdString();
    Node menu;
    ASSERT_TRUE(test::atspi::waitUntil([&] {
        menu = add.childCount() == 1 ? add.child(0) : Node();
        return menu && menu.isShowing();
    })) << "the menu does not open, or is not in the tree";
    EXPECT_EQ(menu.role(), ATSPI_ROLE_POPUP_MENU) << menu.describe().toStdString();
    const QList<Node> items = menu.findAll(Query { ATSPI_ROLE_MENU_ITEM, std::nullopt });
    ASSERT_FALSE(items.isEmpty());
    const QString picked = items.first().name();
    EXPECT_FALSE(picked.isEmpty());
    ASSERT_TRUE(items.first().doAction(QStringLiteral("Press")));
    // A new row is named a moment after it shows.
    ASSERT_TRUE(test::atspi::waitUntil([&] {
        const QStringList names = rowNames();
        return names.size() == 2 && add.childCount() == 0
            && std::none_of(names.begin(), names.end(), [](const QString& name) { return name.trimmed().isEmpty(); });
    })) << rowNames().join(", ").toStdString();
    for (const QString& name : rowNames()) {
        EXPECT_FALSE(name.trimmed().isEmpty());
    }
}

// Each kind of checkable control of the settings window, switched through its
// accessible "Toggle" as a screen reader switches it, stores its setting: a
// switch, a segment, an accent swatch, a check box, and the "显示" switch of a
// row of the actions tree, which is that row's child in the tree.
TEST_F(SettingsAccessibilityProgram, ControlsSwitchedThroughTheAccessibleInterfaceStoreTheirSetting)
{
    // Each look reads the document as stored and writes nothing.
    using Stored = std::function<bool(UserDefaults&)>;
    const Stored condenseShown = [](UserDefaults& stored) {
        for (const ActionDefinition& action : ActionStore(stored).load().actions) {
            if (action.id == ActionCatalog::condenseActionID()) {
                return action.isEnabled;
            }
        }
        return false;
    };
    struct Case {
        const char* kind;
        QString pane;
        AtspiRole role;
        QString name;
        // The row of the actions tree the control sits in; empty for none.
        QString row;
        Stored stored;
    };
    const Case cases[] = {
        { "switch", QStringLiteral("通用"), ATSPI_ROLE_CHECK_BOX,
            QStringLiteral("把最近一次改写的原文与译文写进诊断文件"), QString(),
            [](UserDefaults& stored) { return DiagnosticsSetting::isEnabled(stored); } },
        { "segment", QStringLiteral("外观"), ATSPI_ROLE_RADIO_BUTTON, QStringLiteral("材质：材质卡片"), QString(),
            [](UserDefaults& stored) {
                return OverlayStyleSetting::load(stored).surface == OverlayStyle::Surface::card;
            } },
        { "accent swatch", QStringLiteral("外观"), ATSPI_ROLE_RADIO_BUTTON, QStringLiteral("粉"), QString(),
            [](UserDefaults& stored) {
                return OverlayStyleSetting::load(stored).accent == OverlayStyle::Accent::pink;
            } },
        { "check box", QStringLiteral("划选动作"), ATSPI_ROLE_CHECK_BOX, QStringLiteral("鼠标悬停时显示文字提示"),
            QString(),
            [](UserDefaults& stored) {
                return stored.contains(QStringLiteral("qelt.overlay.hoverHint"))
                    && !HoverHintSetting::isEnabled(stored);
            } },
        { "switch of a tree row", QStringLiteral("划选动作"), ATSPI_ROLE_CHECK_BOX, QStringLiteral("显示 压缩成要点"),
            QStringLiteral("压缩成要点"), condenseShown },
    };
    // Whether the case's setting is stored; `document` keeps the text looked at.
    const auto isStored = [this](const Case& c, QByteArray& document) {
        document = storedDocument();
        UserDefaults stored(UserDefaults::InMemoryDocument { document });
        return c.stored(stored);
    };
    for (const Case& c : cases) {
        QByteArray document;
        ASSERT_FALSE(isStored(c, document)) << c.kind << ": stored before the test; the settings document holds:\n"
                                            << document.toStdString();
    }

    const Node window = openSettings();
    ASSERT_TRUE(window);
    const Node sidebar = window.find(ATSPI_ROLE_LIST, QStringLiteral("设置页面"));
    ASSERT_TRUE(sidebar);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The entry, not the group heading of the same name.
        const QList<Node> entries = sidebar.findAll(Query { ATSPI_ROLE_LIST_ITEM, c.pane });
        ASSERT_FALSE(entries.isEmpty()) << c.pane.toStdString();
        ASSERT_TRUE(entries.last().doAction(QStringLiteral("Press")));
        // A tree's row may be scrolled out of view: its switch is still in the tree.
        const Node control = window.waitFor(Query { c.role, c.name, c.row.isEmpty() });
        ASSERT_TRUE(control) << "no " << c.name.toStdString();
        if (!c.row.isEmpty()) {
            const Node row = control.parent();
            EXPECT_EQ(row.role(), ATSPI_ROLE_TABLE_CELL) << row.describe().toStdString();
            EXPECT_EQ(row.name(), c.row);
            EXPECT_EQ(row.parent().role(), ATSPI_ROLE_TREE) << row.parent().describe().toStdString();
        }
        const bool before = control.isChecked();
        ASSERT_TRUE(control.actions().contains(QStringLiteral("Toggle"))) << control.actions().join(", ").toStdString();
        ASSERT_TRUE(control.doAction(QStringLiteral("Toggle")));
        // What the failure needs to tell apart: a switch that never turned, a
        // write that never came, a document written over (its copy left
        // beside it), and what the document held when it was last looked at.
        QByteArray document;
        EXPECT_TRUE(waitFor([&] { return isStored(c, document); }))
            << "toggled, but nothing stored; the control is now "
            << (window.find(Query { c.role, c.name, c.row.isEmpty() }).isChecked() ? "on" : "off") << " (it was "
            << (before ? "on" : "off") << "); beside the settings: "
            << QFileInfo(defaultsPath()).dir().entryList(QDir::Files).join(", ").toStdString()
            << "; the settings document holds:\n"
            << document.toStdString() << "\n"
            << log().toStdString();
        // Looked up again: a pane may have drawn the control anew.
        EXPECT_TRUE(test::atspi::waitUntil([&] {
            return window.find(Query { c.role, c.name, c.row.isEmpty() }).isChecked() != before;
        }));
    }
}
