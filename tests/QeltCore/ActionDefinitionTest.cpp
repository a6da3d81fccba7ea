// Actions and icons as values and in their JSON form, and the operations on an
// action list.
#include "QeltCore/actions/ActionDefinition.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

const char* kFileName = "0F8FAD5B-D9CB-469F-A165-70867728950E.png";

ActionDefinition promptAction(const char* id, const char* title, bool enabled = true)
{
    return ActionDefinition { QUuid::fromString(QString::fromUtf8(id)), QString::fromUtf8(title),
        ActionIcon::symbol(QStringLiteral("sparkles")),
        ActionDefinition::Kind::prompt(PromptSpec { QStringLiteral("做"), std::nullopt }), std::nullopt, enabled,
        std::nullopt };
}

ActionDefinition builtinAction(BuiltinAction builtin, bool enabled = true)
{
    return ActionDefinition { QUuid::createUuid(), defaultTitle(builtin), defaultIcon(builtin),
        ActionDefinition::Kind::builtin(builtin), std::nullopt, enabled, std::nullopt };
}

actioncoding::Decoded<ActionDefinition> decode(const QByteArray& text)
{
    const auto parsed = json::parse(text);
    if (!parsed) {
        return std::unexpected(ActionDecodingError { QStringLiteral("not JSON") });
    }
    return ActionDefinition::fromJson(*parsed);
}

} // namespace

TEST(ActionIcon, DerivedProperties)
{
    struct Case {
        const char* name;
        ActionIcon icon;
        QString symbolName;
        std::optional<QString> fileName;
        bool isTemplate;
    };
    const QString file = QString::fromUtf8(kFileName);
    const Case cases[] = {
        { "symbol", ActionIcon::symbol(QStringLiteral("at")), QStringLiteral("at"), std::nullopt, false },
        { "empty symbol", ActionIcon::symbol(QString()), QStringLiteral("sparkles"), std::nullopt, false },
        { "file", ActionIcon::file(file, false), QStringLiteral("sparkles"), file, false },
        { "template file", ActionIcon::file(file, true), QStringLiteral("sparkles"), file, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.icon.symbolName(), c.symbolName);
        EXPECT_EQ(c.icon.fileName(), c.fileName);
        EXPECT_EQ(c.icon.isTemplate(), c.isTemplate);
    }
    EXPECT_NE(ActionIcon::file(file, true), ActionIcon::file(file, false));
    EXPECT_NE(ActionIcon::symbol(file), ActionIcon::file(file, false));
}

TEST(ActionIcon, FileNamesReadBackOnlyInTheImportedForm)
{
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {
        { "0F8FAD5B-D9CB-469F-A165-70867728950E.png", true },
        { "0f8fad5b-d9cb-469f-a165-70867728950e.png", false },
        { "0F8FAD5B-D9CB-469F-A165-70867728950E.PNG", false },
        { "0F8FAD5B-D9CB-469F-A165-70867728950E.png\n", false },
        { "../0F8FAD5B-D9CB-469F-A165-70867728950E.png", false },
        { "/etc/passwd", false },
        { "..", false },
        { "icons/0F8FAD5B-D9CB-469F-A165-70867728950E.png", false },
        { "0F8FAD5B-D9CB-469F-A165-70867728950E.png/..", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ActionIcon::isAcceptedFileName(QString::fromUtf8(c.name)), c.accepted);
        json::OrderedJson object = { { "file", { { "name", c.name }, { "template", false } } } };
        EXPECT_EQ(ActionIcon::fromJson(object).has_value(), c.accepted);
    }
}

TEST(BuiltinAction, RawValuesTitlesAndIcons)
{
    EXPECT_EQ(allBuiltinActions(), (QList<BuiltinAction> { BuiltinAction::translate, BuiltinAction::rewrite }));
    EXPECT_EQ(builtinActionFromRawValue(u"translate"), BuiltinAction::translate);
    EXPECT_EQ(builtinActionFromRawValue(u"rewrite"), BuiltinAction::rewrite);
    EXPECT_EQ(builtinActionFromRawValue(u"Translate"), std::nullopt);
    EXPECT_EQ(builtinActionFromRawValue(u""), std::nullopt);
    EXPECT_EQ(defaultTitle(BuiltinAction::translate), QStringLiteral("翻译"));
    EXPECT_EQ(defaultTitle(BuiltinAction::rewrite), QStringLiteral("改写"));
    EXPECT_EQ(defaultIcon(BuiltinAction::translate), ActionIcon::symbol(QStringLiteral("character.book.closed")));
    EXPECT_EQ(defaultIcon(BuiltinAction::rewrite), ActionIcon::symbol(QStringLiteral("wand.and.sparkles")));
}

TEST(ActionDefinition, KindDecidesDerivedProperties)
{
    const ActionDefinition rewrite = builtinAction(BuiltinAction::rewrite);
    EXPECT_TRUE(rewrite.writesBack());
    EXPECT_TRUE(rewrite.isBuiltin());
    EXPECT_EQ(rewrite.builtin(), BuiltinAction::rewrite);
    EXPECT_EQ(rewrite.promptSpec(), std::nullopt);

    const ActionDefinition translate = builtinAction(BuiltinAction::translate);
    EXPECT_FALSE(translate.writesBack());
    EXPECT_TRUE(translate.isBuiltin());

    const ActionDefinition custom = promptAction("A0000000-0000-4000-A000-000000000001", "P");
    EXPECT_FALSE(custom.writesBack());
    EXPECT_FALSE(custom.isBuiltin());
    EXPECT_EQ(custom.builtin(), std::nullopt);
    EXPECT_EQ(custom.promptSpec(), (PromptSpec { QStringLiteral("做"), std::nullopt }));
}

TEST(ActionDefinition, EncodesTheStoredForm)
{
    ActionDefinition action = promptAction("a0000000-0000-4000-a000-00000000c002", "起标题", false);
    EXPECT_EQ(json::dump(action.toJson()),
        QByteArray(R"({"id":"A0000000-0000-4000-A000-00000000C002","title":"起标题",)"
                   R"("icon":{"symbol":{"_0":"sparkles"}},"kind":{"prompt":{"_0":{"instruction":"做"}}},)"
                   R"("isEnabled":false})"));
    EXPECT_EQ(decode(json::dump(action.toJson())), action);

    action.serviceID = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));
    action.hint = QStringLiteral("悬停");
    action.icon = ActionIcon::file(QString::fromUtf8(kFileName), true);
    action.kind = ActionDefinition::Kind::prompt(PromptSpec { QStringLiteral("做"), QStringLiteral("短") });
    const QByteArray full = json::dump(action.toJson());
    EXPECT_TRUE(full.contains(R"("serviceID":"11111111-2222-4333-8444-555555555555")"));
    EXPECT_TRUE(
        full.contains(R"("icon":{"file":{"name":"0F8FAD5B-D9CB-469F-A165-70867728950E.png","template":true}})"));
    EXPECT_EQ(decode(full), action);

    const ActionDefinition builtin = builtinAction(BuiltinAction::translate);
    EXPECT_TRUE(json::dump(builtin.toJson()).contains(R"("kind":{"builtin":{"_0":"translate"}})"));
    EXPECT_EQ(decode(json::dump(builtin.toJson())), builtin);
}

TEST(ActionDefinition, DecodingRefusesMalformedObjects)
{
    const QByteArray head = R"({"id":"A0000000-0000-4000-A000-000000000001","title":"T",)";
    const QByteArray icon = R"("icon":{"symbol":{"_0":"at"}},)";
    const QByteArray kind = R"("kind":{"builtin":{"_0":"rewrite"}},)";
    struct Case {
        const char* name;
        QByteArray text;
        bool decodes;
    };
    const Case cases[] = {
        { "complete", head + icon + kind + R"("isEnabled":true})", true },
        { "null optionals and unknown keys",
            head + icon + kind + R"("isEnabled":true,"serviceID":null,"hint":null,"x":1})", true },
        { "kind with one case and an extra key",
            head + icon + R"("kind":{"builtin":{"_0":"rewrite"},"other":{}},"isEnabled":true})", true },
        { "lower-case identifier",
            R"({"id":"a0000000-0000-4000-a000-000000000001","title":"T",)" + icon + kind + R"("isEnabled":true})",
            true },
        { "without isEnabled", head + icon + kind.chopped(1) + "}", false },
        { "isEnabled as a number", head + icon + kind + R"("isEnabled":1})", false },
        { "kind with both cases",
            head + icon
                + R"("kind":{"builtin":{"_0":"rewrite"},"prompt":{"_0":{"instruction":"i"}}},"isEnabled":true})",
            false },
        { "kind with no case", head + icon + R"("kind":{"other":{}},"isEnabled":true})", false },
        { "built-in value in other case", head + icon + R"("kind":{"builtin":{"_0":"Translate"}},"isEnabled":true})",
            false },
        { "unknown built-in", head + icon + R"("kind":{"builtin":{"_0":"summarize"}},"isEnabled":true})", false },
        { "icon with both cases",
            head + R"("icon":{"symbol":{"_0":"at"},"file":{"name":"a","template":true}},)" + kind
                + R"("isEnabled":true})",
            false },
        { "file icon without template flag",
            head + R"("icon":{"file":{"name":"0F8FAD5B-D9CB-469F-A165-70867728950E.png"}},)" + kind
                + R"("isEnabled":true})",
            false },
        { "identifier not a UUID", R"({"id":"not-a-uuid","title":"T",)" + icon + kind + R"("isEnabled":true})", false },
        { "identifier in braces",
            R"({"id":"{A0000000-0000-4000-A000-000000000001}","title":"T",)" + icon + kind + R"("isEnabled":true})",
            false },
        { "service identifier not a UUID", head + icon + kind + R"("isEnabled":true,"serviceID":"x"})", false },
        { "title as a number",
            R"({"id":"A0000000-0000-4000-A000-000000000001","title":7,)" + icon + kind + R"("isEnabled":true})",
            false },
        { "an array", "[]", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode(c.text);
        EXPECT_EQ(decoded.has_value(), c.decodes) << (decoded ? std::string() : decoded.error().message.toStdString());
    }
    const auto both = decode(
        head + icon + R"("kind":{"builtin":{"_0":"rewrite"},"prompt":{"_0":{"instruction":"i"}}},"isEnabled":true})");
    ASSERT_FALSE(both.has_value());
    EXPECT_EQ(both.error().description(), QStringLiteral("Invalid number of keys found, expected one."));
}

TEST(ActionList, EnabledLookupAndCapsuleSlots)
{
    QList<ActionDefinition> actions;
    for (int i = 1; i <= 7; ++i) {
        actions.append(
            promptAction(QStringLiteral("A0000000-0000-4000-A000-00000000000%1").arg(i).toUtf8().constData(), "P"));
    }
    actions.insert(2, promptAction("B0000000-0000-4000-A000-000000000001", "off", false));

    EXPECT_EQ(ActionList::enabled(actions).size(), 7);
    const auto split = ActionList::capsuleSlots(actions, 5);
    EXPECT_EQ(split.shown, actions.mid(0, 2) + actions.mid(3, 3));
    EXPECT_EQ(split.overflow, actions.mid(6, 2));
    EXPECT_EQ(ActionList::capsuleSlots(actions, 7).overflow.size(), 0);
    EXPECT_EQ(ActionList::capsuleSlots(actions, 0).shown.size(), 0);

    EXPECT_EQ(ActionList::action(actions, QStringLiteral("a0000000-0000-4000-a000-000000000003")), actions[3]);
    EXPECT_EQ(ActionList::action(actions, QStringLiteral("B0000000-0000-4000-A000-000000000001")), actions[2]);
    EXPECT_EQ(ActionList::action(actions, QStringLiteral("translate")), std::nullopt);
    EXPECT_EQ(ActionList::action(actions, QStringLiteral("C0000000-0000-4000-A000-000000000001")), std::nullopt);
}
