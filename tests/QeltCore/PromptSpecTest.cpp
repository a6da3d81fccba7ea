// A custom action's prompt: where the selection goes, which parts make up the
// system text, and the JSON form inside an action.
#include "QeltCore/actions/PromptSpec.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

const QString P = PromptSpec::selectionPlaceholder;

} // namespace

TEST(PromptSpec, PlaceholderIsTheSixteenByteMark)
{
    EXPECT_EQ(P, QStringLiteral("{{选中文本}}"));
    EXPECT_EQ(P.toUtf8().size(), 16);
    EXPECT_TRUE((PromptSpec { QStringLiteral("a") + P, std::nullopt }.usesPlaceholder()));
    EXPECT_FALSE((PromptSpec { QStringLiteral("{{选中文本 }}"), std::nullopt }.usesPlaceholder()));
}

TEST(PromptSpec, ComposesSystemAndUserTexts)
{
    struct Case {
        const char* name;
        PromptSpec spec;
        QString selection;
        std::optional<QString> glossary;
        QString system;
        QString user;
    };
    const QString C = QStringLiteral("C");
    const Case cases[] = {
        { "placeholder: instruction only in the user text", { QStringLiteral("A") + P + QStringLiteral("B"), {} },
            QStringLiteral("S"), {}, QStringLiteral("C"), QStringLiteral("ASB") },
        { "placeholder twice", { P + QStringLiteral("|") + P, {} }, QStringLiteral("S"), {}, QStringLiteral("C"),
            QStringLiteral("S|S") },
        { "no placeholder: instruction, hint, glossary, constraint", { QStringLiteral("I"), QStringLiteral("H") },
            QStringLiteral("S"), QStringLiteral("G"), QStringLiteral("I\n\nH\n\nG\n\nC"), QStringLiteral("S") },
        { "blank hint left out", { QStringLiteral("I"), QStringLiteral(" \n\t\u3000") }, QStringLiteral("S"), {},
            QStringLiteral("I\n\nC"), QStringLiteral("S") },
        { "hint kept with its own white space", { QStringLiteral("I"), QStringLiteral("  H \n") }, QStringLiteral("S"),
            {}, QStringLiteral("I\n\n  H \n\n\nC"), QStringLiteral("S") },
        { "empty glossary still adds a part", { QStringLiteral("I"), {} }, QStringLiteral("S"), QString(),
            QStringLiteral("I\n\n\n\nC"), QStringLiteral("S") },
        { "empty instruction still a first part", { QString(), {} }, QStringLiteral("S"), {}, QStringLiteral("\n\nC"),
            QStringLiteral("S") },
        { "instruction not trimmed", { QStringLiteral(" I\n"), {} }, QStringLiteral(" S "), {},
            QStringLiteral(" I\n\n\nC"), QStringLiteral(" S ") },
        { "selection holding the placeholder is not rescanned", { QStringLiteral("<") + P + QStringLiteral(">"), {} },
            QStringLiteral("x") + P + QStringLiteral("y"), {}, QStringLiteral("C"),
            QStringLiteral("<x") + P + QStringLiteral("y>") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Prompt prompt = c.spec.prompt(c.selection, C, c.glossary);
        EXPECT_EQ(prompt.system, c.system);
        EXPECT_EQ(prompt.user, c.user);
    }
}

TEST(PromptSpec, JsonForm)
{
    const PromptSpec bare { QStringLiteral("写"), std::nullopt };
    EXPECT_EQ(json::dump(bare.toJson()), QByteArray(R"({"instruction":"写"})"));
    const PromptSpec hinted { QStringLiteral("写"), QStringLiteral("短") };
    EXPECT_EQ(PromptSpec::fromJson(hinted.toJson()), hinted);

    struct Case {
        const char* text;
        std::optional<PromptSpec> expected;
    };
    const Case cases[] = {
        { R"({"instruction":"a"})", PromptSpec { QStringLiteral("a"), std::nullopt } },
        { R"({"instruction":"a","outputHint":null,"extra":1})", PromptSpec { QStringLiteral("a"), std::nullopt } },
        { R"({"instruction":"a","outputHint":""})", PromptSpec { QStringLiteral("a"), QString() } },
        { R"({"outputHint":"h"})", std::nullopt },
        { R"({"instruction":5})", std::nullopt },
        { R"({"instruction":"a","outputHint":true})", std::nullopt },
        { R"(["instruction"])", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = PromptSpec::fromJson(*json::parse(c.text));
        if (c.expected) {
            ASSERT_TRUE(decoded.has_value()) << decoded.error().message.toStdString();
            EXPECT_EQ(*decoded, *c.expected);
        } else {
            EXPECT_FALSE(decoded.has_value());
        }
    }
}
