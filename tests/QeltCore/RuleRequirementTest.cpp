// Requirement tokens: parsing into clauses, and testing a clause against the
// selection, the working text and the outside environment.
#include "common/TestEnvironment.h"

#include "QeltCore/rules/RuleRequirement.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

using Kind = Requirement::Kind;

SelectionInfo selection(const QString& text, bool editable = false, bool canPaste = false, bool formatting = false)
{
    return SelectionInfo(text, SelectionLanguage::en, editable, canPaste, formatting);
}

} // namespace

TEST(RuleRequirement, TokensParseIntoClauses)
{
    struct Case {
        QString token;
        std::optional<RequirementClause> clause;
    };
    auto plain = [](Kind kind, bool negated = false) {
        return std::optional<RequirementClause>(RequirementClause { Requirement { kind, {}, {} }, negated });
    };
    auto option = [](const char* name, const char* value, bool negated = false) {
        return std::optional<RequirementClause>(
            RequirementClause { Requirement::option(QString::fromUtf8(name), QString::fromUtf8(value)), negated });
    };
    const Case cases[] = {
        { QStringLiteral("TEXT"), plain(Kind::text) }, { QStringLiteral("  Copy\t"), plain(Kind::text) },
        { QStringLiteral("text"), plain(Kind::text) }, { QStringLiteral("texts"), std::nullopt },
        { QStringLiteral("cut"), plain(Kind::cut) }, { QStringLiteral("paste"), plain(Kind::paste) },
        { QStringLiteral("url"), plain(Kind::url) }, { QStringLiteral("IsUrl"), plain(Kind::isurl) },
        { QStringLiteral("urls"), plain(Kind::urls) }, { QStringLiteral("email"), plain(Kind::email) },
        { QStringLiteral("emails"), plain(Kind::emails) }, { QStringLiteral("path"), plain(Kind::path) },
        { QStringLiteral("formatting"), plain(Kind::formatting) },
        { QStringLiteral("Option-Mode=Formal"), option("mode", "formal") },
        { QStringLiteral("option-a=b=c"), option("a", "b=c") }, { QStringLiteral("option-mode="), option("mode", "") },
        { QStringLiteral("option-=x"), std::nullopt }, { QStringLiteral("option-mode"), std::nullopt },
        { QStringLiteral("!"), std::nullopt }, { QString(), std::nullopt },
        { QStringLiteral("!cut"), plain(Kind::cut, true) }, { QStringLiteral("!!cut"), plain(Kind::cut, false) },
        { QStringLiteral("!!!url"), plain(Kind::url, true) }, { QStringLiteral("! url"), plain(Kind::url, true) },
        { QStringLiteral("\u3000url\u00A0"), plain(Kind::url) }, // Unicode blanks trim
        { QStringLiteral("url\n"), std::nullopt }, // line breaks do not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token.toStdString());
        EXPECT_EQ(RequirementClause::fromToken(c.token), c.clause);
    }
    EXPECT_TRUE((Requirement { Kind::url, {}, {} }).narrowsWorkingText());
    EXPECT_TRUE((Requirement { Kind::path, {}, {} }).narrowsWorkingText());
    EXPECT_FALSE((Requirement { Kind::urls, {}, {} }).narrowsWorkingText());
    EXPECT_FALSE(Requirement::option(QStringLiteral("a"), QStringLiteral("b")).narrowsWorkingText());
}

TEST(RuleRequirement, ChecksAgainstSelectionWorkingTextAndEnvironment)
{
    RuleEnvironment withFiles;
    withFiles.options = { { QStringLiteral("mode"), QStringLiteral("FORMAL") },
        { QStringLiteral("Tone"), QStringLiteral("x") }, { QStringLiteral("empty"), QString() } };
    withFiles.fileExists = [](const QString& path) { return path == QStringLiteral("/etc/hosts"); };

    const QString twoUrls = QStringLiteral("see https://a.example.com/x and https://b.example.org/y");
    const QString twoMails = QStringLiteral("ann@example.com, bob@example.org");

    struct Case {
        const char* name;
        QString token;
        std::optional<SelectionInfo> selection;
        QString working;
        const RuleEnvironment* environment;
        RequirementChecker::Outcome outcome;
    };
    const RuleEnvironment* none = &RuleEnvironment::empty();
    const Case cases[] = {
        { "text with selection", QStringLiteral("text"), selection(QStringLiteral("hi")), QStringLiteral("hi"), none,
            { true, {} } },
        { "text with empty selection", QStringLiteral("text"), selection(QString()), QString(), none, { false, {} } },
        { "text looks at the selection, not the working text", QStringLiteral("text"), selection(QStringLiteral("hi")),
            QString(), none, { true, {} } },
        { "text without selection", QStringLiteral("text"), std::nullopt, QString(), none, { false, {} } },
        { "cut on editable", QStringLiteral("cut"), selection(QStringLiteral("x"), true), QStringLiteral("x"), none,
            { true, {} } },
        { "!cut on read-only", QStringLiteral("!cut"), selection(QStringLiteral("x")), QStringLiteral("x"), none,
            { true, {} } },
        { "!cut without selection", QStringLiteral("!cut"), std::nullopt, QString(), none, { true, {} } },
        { "paste", QStringLiteral("paste"), selection(QStringLiteral("x"), false, true), QStringLiteral("x"), none,
            { true, {} } },
        { "formatting", QStringLiteral("formatting"), selection(QStringLiteral("x"), false, false, true),
            QStringLiteral("x"), none, { true, {} } },
        { "url narrows to the first", QStringLiteral("url"), selection(twoUrls), twoUrls, none,
            { true, QStringLiteral("https://a.example.com/x") } },
        { "urls passes without narrowing", QStringLiteral("urls"), selection(twoUrls), twoUrls, none, { true, {} } },
        { "!url on addresses fails", QStringLiteral("!url"), selection(twoUrls), twoUrls, none, { false, {} } },
        { "url without selection", QStringLiteral("url"), std::nullopt, QString(), none, { false, {} } },
        { "isurl on two addresses", QStringLiteral("isurl"), selection(twoUrls), twoUrls, none, { false, {} } },
        { "isurl on one padded address", QStringLiteral("isurl"),
            selection(QStringLiteral(" https://a.example.com/x \n")), QStringLiteral(" https://a.example.com/x \n"),
            none, { true, QStringLiteral("https://a.example.com/x") } },
        { "email narrows", QStringLiteral("email"), selection(twoMails), twoMails, none,
            { true, QStringLiteral("ann@example.com") } },
        { "emails", QStringLiteral("emails"), selection(twoMails), twoMails, none, { true, {} } },
        { "emails on one", QStringLiteral("emails"), selection(QStringLiteral("ann@example.com")),
            QStringLiteral("ann@example.com"), none, { false, {} } },
        { "path with empty environment", QStringLiteral("path"), selection(QStringLiteral("/etc/hosts")),
            QStringLiteral("/etc/hosts"), none, { false, {} } },
        { "!path with empty environment", QStringLiteral("!path"), selection(QStringLiteral("/etc/hosts")),
            QStringLiteral("/etc/hosts"), none, { true, {} } },
        { "path that exists", QStringLiteral("path"), selection(QStringLiteral("/etc/hosts\nmore")),
            QStringLiteral("/etc/hosts\nmore"), &withFiles, { true, QStringLiteral("/etc/hosts") } },
        { "path that does not exist", QStringLiteral("path"), selection(QStringLiteral("/nope")),
            QStringLiteral("/nope"), &withFiles, { false, {} } },
        { "negated path never narrows", QStringLiteral("!path"), selection(QStringLiteral("~/x")),
            QStringLiteral("~/x"), &withFiles, { true, {} } },
        { "option value lower-cased", QStringLiteral("option-mode=formal"), std::nullopt, QString(), &withFiles,
            { true, {} } },
        { "option key compared exactly", QStringLiteral("option-tone=x"), std::nullopt, QString(), &withFiles,
            { false, {} } },
        { "option empty value", QStringLiteral("option-empty="), std::nullopt, QString(), &withFiles, { true, {} } },
        { "option empty value against a set one", QStringLiteral("option-mode="), std::nullopt, QString(), &withFiles,
            { false, {} } },
        { "option with empty environment", QStringLiteral("option-mode=formal"), std::nullopt, QString(), none,
            { false, {} } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clause = RequirementClause::fromToken(c.token);
        ASSERT_TRUE(clause);
        EXPECT_EQ(RequirementChecker::check(*clause, c.selection, c.working, *c.environment), c.outcome);
    }
}
