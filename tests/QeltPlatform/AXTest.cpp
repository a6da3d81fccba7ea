#include "QeltPlatform/desktop/AX.h"

#include "SimFixture.h"

using namespace qelt;
using os::Settability;
using os::sim::SimDesktop;

namespace
{

class AXTest : public test::SimDesktopTest
{
protected:
    os::sim::SimAppPtr app = desktop->addApp(QStringLiteral("org.example.editor"), QStringLiteral("Editor"), 4242);
    void SetUp() override
    {
        desktop->setFrontmost(app);
    }
};

TEST_F(AXTest, CanPasteWalksTheEditMenus)
{
    using Menu = SimDesktop::Menu;
    struct Case {
        const char* name;
        std::optional<QList<Menu>> menus; // absent: no menu bar at all
        bool expected;
    };
    const Case cases[] = {
        { "no menu bar", std::nullopt, true },
        { "no Edit menu", QList<Menu> { { "File", { { "Paste", false } } } }, true },
        { "disabled Paste", QList<Menu> { { "File", {} }, { "Edit", { { "Undo", true }, { "Paste", false } } } },
            false },
        { "enabled Paste", QList<Menu> { { "Edit", { { "Paste", true } } } }, true },
        { "Paste whose enabled state cannot be read", QList<Menu> { { "Edit", { { "Paste", std::nullopt } } } }, true },
        { "English item only beginning with Paste", QList<Menu> { { "Edit", { { "Paste and Match Style", false } } } },
            true },
        { "Chinese item beginning with 粘贴 comes first",
            QList<Menu> { { "编辑", { { "粘贴并匹配样式", false }, { "粘贴", true } } } }, false },
        { "empty Edit menu, then a second one with a disabled Paste",
            QList<Menu> { { "Edit", {} }, { "编辑", { { "Paste", false } } } }, false },
        { "Edit menu without Paste, then a second one",
            QList<Menu> { { "Edit", { { "Copy", true } } }, { "Edit", { { "Paste", false } } } }, false },
        { "title differing in case is not Edit", QList<Menu> { { "edit", { { "Paste", false } } } }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->element->attributes.clear();
        if (c.menus) {
            desktop->setMenuBar(app, *c.menus);
        }
        EXPECT_EQ(AX::canPaste(4242), c.expected);
    }
}

TEST_F(AXTest, CanPasteIsTrueForAnUnknownProcess)
{
    EXPECT_TRUE(AX::canPaste(9999));
}

TEST_F(AXTest, FocusIsReadOnlyOnlyWhenBothAttributesSayNo)
{
    struct Case {
        const char* name;
        bool hasFocus;
        std::optional<Settability> value;
        std::optional<Settability> selected;
        bool expected;
    };
    const Case cases[] = {
        { "no focused element", false, std::nullopt, std::nullopt, false },
        { "both read-only (a terminal)", true, Settability::readOnly, Settability::readOnly, true },
        { "value query fails", true, std::nullopt, Settability::readOnly, false },
        { "value settable", true, Settability::settable, Settability::readOnly, false },
        { "selection query fails", true, Settability::readOnly, std::nullopt, false },
        { "selection settable", true, Settability::readOnly, Settability::settable, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->focused.reset();
        if (c.hasFocus) {
            auto element = desktop->focusElement(app);
            if (c.value) {
                element->settable[AXAttribute::value] = *c.value;
            }
            if (c.selected) {
                element->settable[AXAttribute::selectedText] = *c.selected;
            }
        }
        EXPECT_EQ(AX::focusIsReadOnly(), c.expected);
    }
}

TEST_F(AXTest, FocusIsReadOnlyAsksNoSecondQuestionWhenTheFirstDecides)
{
    auto element = desktop->focusElement(app);
    element->settable[AXAttribute::value] = Settability::settable;
    auto& ax = desktop->simAccessibility();
    ax.queries = 0;
    EXPECT_FALSE(AX::focusIsReadOnly());
    // The focused element and the value's settability: nothing more.
    EXPECT_EQ(ax.queries, 2);
}

TEST_F(AXTest, TerminalsAndPasswordFieldsAreRecognised)
{
    desktop->focusTextField(app, QStringLiteral("ls -l"), AXRole::terminal);
    EXPECT_TRUE(AX::focusIsTerminal());
    EXPECT_FALSE(AX::focusIsSecure());

    // A terminal that exposes no accessibility at all is known by its application.
    auto xterm = desktop->addApp(QStringLiteral("xterm"), QStringLiteral("XTerm"), 77, true);
    desktop->setFrontmost(xterm);
    EXPECT_TRUE(AX::focusIsTerminal());

    desktop->setFrontmost(app);
    desktop->focusTextField(app, QStringLiteral("hunter2"), AXRole::secureTextField);
    EXPECT_TRUE(AX::focusIsSecure());
    EXPECT_FALSE(AX::focusIsTerminal());
}

TEST_F(AXTest, ValueReadersRejectValuesOfTheWrongType)
{
    auto element = desktop->focusElement(app);
    element->attributes[AXAttribute::role] = qint64(5);
    element->attributes[AXAttribute::selectedTextRange] = QStringLiteral("3,4");
    element->attributes[AXAttribute::window] = QStringLiteral("not an element");
    element->attributes[AXAttribute::title] = QStringLiteral("Notes");

    EXPECT_EQ(AX::role(AX::focusedElement()), std::nullopt);
    EXPECT_EQ(AX::selectedRange(AX::focusedElement()), std::nullopt);
    EXPECT_EQ(AX::element(AX::focusedElement(), AXAttribute::window), nullptr);
    EXPECT_EQ(AX::string(AX::focusedElement(), AXAttribute::title), QStringLiteral("Notes"));
    EXPECT_EQ(AX::string(AX::focusedElement(), QStringLiteral("AXMissing")), std::nullopt);
    EXPECT_EQ(AX::string(nullptr, AXAttribute::title), std::nullopt);
    EXPECT_EQ(AX::settability(nullptr, AXAttribute::value), Settability::unknown);
    EXPECT_FALSE(AX::setValue(nullptr, AXAttribute::value, os::AXValue(QStringLiteral("x"))));
}

TEST_F(AXTest, SelectedRangeAndStringForRange)
{
    auto field = desktop->focusTextField(app, QStringLiteral("The quick brown fox"));
    field->select(4, 5);
    const auto focused = AX::focusedElement();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(AX::selectedRange(focused), (os::TextRange { 4, 5 }));
    EXPECT_EQ(AX::string(focused, os::TextRange { 10, 5 }), QStringLiteral("brown"));
    EXPECT_EQ(AX::string(focused, AXAttribute::selectedText), QStringLiteral("quick"));
    EXPECT_TRUE(AX::isSettable(focused, AXAttribute::selectedText));
}

TEST_F(AXTest, EnhancedAccessibilityTriesBothSwitchesInOrder)
{
    struct Case {
        const char* name;
        bool enhanced;
        bool manual;
        bool expected;
    };
    const Case cases[] = {
        { "both accepted", true, true, true },
        { "only the manual switch", false, true, true },
        { "only the enhanced switch", true, false, true },
        { "neither", false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->element->setLog.clear();
        app->element->acceptsSet[AXAttribute::enhancedUserInterface] = c.enhanced;
        app->element->acceptsSet[AXAttribute::manualAccessibility] = c.manual;
        EXPECT_EQ(AX::enableEnhancedAccessibility(4242), c.expected);
        EXPECT_EQ(app->element->setLog,
            (QStringList { AXAttribute::enhancedUserInterface, AXAttribute::manualAccessibility }));
    }
    EXPECT_FALSE(AX::enableEnhancedAccessibility(9999));
}

TEST(AXRoleTest, EditableRolesAreExactAndCaseSensitive)
{
    struct Case {
        std::optional<QString> role;
        bool expected;
    };
    const Case cases[] = {
        { AXRole::textField, true },
        { AXRole::textArea, true },
        { AXRole::comboBox, true },
        { AXRole::searchField, true },
        { QStringLiteral("axtextfield"), false },
        { AXRole::staticText, false },
        { AXRole::webArea, false },
        { AXRole::terminal, false },
        { std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(AXRole::isEditable(c.role), c.expected);
    }
    EXPECT_EQ(AXRole::editableRoles().size(), 4);
}

} // namespace
