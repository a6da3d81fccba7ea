// The rule model: loose key matching, defaults, the one-text list shortcut,
// typed values with errors that say what and where, slugs, and writing a rule
// back so that it reads as an equal rule. Also the YAML reader underneath.
#include "common/TestEnvironment.h"

#include "QeltCore/rules/Rule.h"
#include "QeltCore/rules/YamlDecoder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace
{

std::expected<Rule, YamlError> readRule(const QString& yaml)
{
    auto node = YamlDecoder::parse(yaml);
    if (!node) {
        return std::unexpected(node.error());
    }
    return Rule::fromYaml(*node);
}

} // namespace

TEST(RuleKeyNormalizer, DropsOnlySpacesHyphensLowLinesAndTabs)
{
    struct Case {
        QString key;
        QString normalized;
    };
    const Case cases[] = {
        { QStringLiteral("requiredApps"), QStringLiteral("requiredapps") },
        { QStringLiteral("required_apps"), QStringLiteral("requiredapps") },
        { QStringLiteral("Required-Apps"), QStringLiteral("requiredapps") },
        { QStringLiteral("required apps"), QStringLiteral("requiredapps") },
        { QStringLiteral("REQUIREDAPPS"), QStringLiteral("requiredapps") },
        { QStringLiteral("required\tapps"), QStringLiteral("requiredapps") },
        { QStringLiteral("rewrite-profile-id"), QStringLiteral("rewriteprofileid") },
        // Line feeds, dots, non-breaking and full-width spaces are kept.
        { QStringLiteral("required\napps"), QStringLiteral("required\napps") },
        { QStringLiteral("required.apps"), QStringLiteral("required.apps") },
        { QStringLiteral("required\u00A0apps"), QStringLiteral("required\u00A0apps") },
        { QStringLiteral("required\u3000apps"), QStringLiteral("required\u3000apps") },
        // Full lower-casing, not ASCII only.
        { QStringLiteral("ÄPPS"), QStringLiteral("äpps") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(RuleKeyNormalizer::normalize(c.key), c.normalized);
    }
}

TEST(Rule, SlugOfTitle)
{
    struct Case {
        QString title;
        QString slug;
    };
    const Case cases[] = {
        { QStringLiteral("Reply to Boss!"), QStringLiteral("reply-to-boss") },
        { QStringLiteral("翻译 → English"), QStringLiteral("翻译-english") },
        { QStringLiteral("!!! ... ???"), QString() },
        { QStringLiteral("   "), QString() },
        { QString(), QString() },
        { QStringLiteral("--a__b--"), QStringLiteral("a-b") },
        { QStringLiteral("Version 2 ½"), QStringLiteral("version-2-½") },
        // A decomposed accent stays with its letter instead of becoming a hyphen.
        { QStringLiteral("Cafe\u0301 Menu"), QStringLiteral("cafe\u0301-menu") },
        { QStringLiteral("Ωmega 😀 Test"), QStringLiteral("ωmega-test") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(Rule::slug(c.title), c.slug);
    }
}

TEST(Rule, DefaultsOfAMinimalRule)
{
    auto rule = readRule(QStringLiteral("title: Reply to Boss!"));
    ASSERT_TRUE(rule) << rule.error().description().toStdString();
    EXPECT_EQ(rule->id, QStringLiteral("reply-to-boss"));
    EXPECT_EQ(rule->title, QStringLiteral("Reply to Boss!"));
    EXPECT_FALSE(rule->prompt);
    EXPECT_TRUE(rule->requirements.isEmpty());
    EXPECT_TRUE(rule->requiredApps.isEmpty());
    EXPECT_FALSE(rule->captureHtml);
    EXPECT_TRUE(rule->restorePasteboard);
    EXPECT_FALSE(rule->stayVisible);
    EXPECT_FALSE(rule->glossaryHit.has_value());
    EXPECT_EQ(rule->weight, 0.0);
    EXPECT_FALSE(rule->silent);
    EXPECT_EQ(rule->effectiveIcon(), QStringLiteral("wand.and.sparkles"));
}

TEST(Rule, ReadsEveryFieldUnderLooseKeys)
{
    const QString yaml = QStringLiteral(R"(
Title: Everything
ID: all
prompt: "Polish it"
ICON: envelope
Requirements: [url, "!cut"]
regex: '\d+'
required_apps: com.apple.mail
excluded-apps: [a, b]
capture html: true
captureRTF: yes
before: paste-plain
after: popclip-appear
restore pasteboard: false
stay_visible: true
url-matches: 'github\.com'
lang: mixed
min_length: 3
MAX_LENGTH: 0x10
glossary hit: false
weight: 2
silent: false
rewrite-profile-id: peer
author: somebody
description: ignored
)");
    auto rule = readRule(yaml);
    ASSERT_TRUE(rule) << rule.error().description().toStdString();
    Rule expected;
    expected.id = QStringLiteral("all");
    expected.title = QStringLiteral("Everything");
    expected.prompt = QStringLiteral("Polish it");
    expected.icon = QStringLiteral("envelope");
    expected.requirements = { QStringLiteral("url"), QStringLiteral("!cut") };
    expected.regex = QStringLiteral("\\d+");
    expected.requiredApps = { QStringLiteral("com.apple.mail") };
    expected.excludedApps = { QStringLiteral("a"), QStringLiteral("b") };
    expected.captureHtml = true;
    expected.captureRtf = true;
    expected.before = BeforeStep::pastePlain;
    expected.after = AfterStep::popclipAppear;
    expected.restorePasteboard = false;
    expected.stayVisible = true;
    expected.urlMatches = QStringLiteral("github\\.com");
    expected.lang = SelectionLanguage::mixed;
    expected.minLength = 3;
    expected.maxLength = 16;
    expected.glossaryHit = false;
    expected.weight = 2.0;
    expected.silent = false;
    expected.rewriteProfileID = QStringLiteral("peer");
    EXPECT_EQ(*rule, expected);
    EXPECT_EQ(rule->effectiveIcon(), QStringLiteral("envelope"));
}

TEST(Rule, EdgeCasesOfReading)
{
    struct Case {
        const char* name;
        QString yaml;
        std::function<void(const Rule&)> check;
    };
    const Case cases[] = {
        { "null id gives the slug", QStringLiteral("title: Hello World\nid: ~"),
            [](const Rule& r) { EXPECT_EQ(r.id, QStringLiteral("hello-world")); } },
        { "empty title is accepted with an empty id", QStringLiteral("title: ''"),
            [](const Rule& r) {
                EXPECT_EQ(r.title, QString());
                EXPECT_EQ(r.id, QString());
            } },
        { "single text requirement", QStringLiteral("title: t\nrequirements: url"),
            [](const Rule& r) { EXPECT_EQ(r.requirements, QStringList { QStringLiteral("url") }); } },
        { "restore pasteboard spelled loosely", QStringLiteral("title: t\nrestore pasteboard: false"),
            [](const Rule& r) { EXPECT_FALSE(r.restorePasteboard); } },
        { "glossaryHit true", QStringLiteral("title: t\nglossaryHit: true"),
            [](const Rule& r) { EXPECT_EQ(r.glossaryHit, std::optional<bool>(true)); } },
        { "glossaryHit null means no condition", QStringLiteral("title: t\nglossaryHit: null"),
            [](const Rule& r) { EXPECT_FALSE(r.glossaryHit.has_value()); } },
        { "integer weight", QStringLiteral("title: t\nweight: 2"), [](const Rule& r) { EXPECT_EQ(r.weight, 2.0); } },
        { "decimal weight", QStringLiteral("title: t\nweight: -1.5e1"),
            [](const Rule& r) { EXPECT_EQ(r.weight, -15.0); } },
        { "first of two alike keys wins", QStringLiteral("title: t\nmin_length: 4\nminLength: 9"),
            [](const Rule& r) { EXPECT_EQ(r.minLength, std::optional<qint64>(4)); } },
        { "a number as title is its text", QStringLiteral("title: 2024"),
            [](const Rule& r) {
                EXPECT_EQ(r.title, QStringLiteral("2024"));
                EXPECT_EQ(r.id, QStringLiteral("2024"));
            } },
        { "negative minLength", QStringLiteral("title: t\nminLength: -5"),
            [](const Rule& r) { EXPECT_EQ(r.minLength, std::optional<qint64>(-5)); } },
        { "anchors and aliases", QStringLiteral("title: &t Shared\nprompt: *t"),
            [](const Rule& r) { EXPECT_EQ(r.prompt, std::optional<QString>(QStringLiteral("Shared"))); } },
        { "a core tag is the reader's own", QStringLiteral("title: !!str 2024\nweight: !!float 2"),
            [](const Rule& r) {
                EXPECT_EQ(r.title, QStringLiteral("2024"));
                EXPECT_EQ(r.weight, 2.0);
            } },
        { "a quoted value may start with the marks",
            QStringLiteral("title: '!important rule'\nicon: \"#FF0000\"\n"
                           "requirements: ['!cut']\nprompt: '&more'"),
            [](const Rule& r) {
                EXPECT_EQ(r.title, QStringLiteral("!important rule"));
                EXPECT_EQ(r.icon, std::optional<QString>(QStringLiteral("#FF0000")));
                EXPECT_EQ(r.requirements, QStringList { QStringLiteral("!cut") });
            } },
        { "a comment after a value that follows below",
            QStringLiteral("title: t # note\nprompt: # the prompt\n  Say it"),
            [](const Rule& r) { EXPECT_EQ(r.prompt, std::optional<QString>(QStringLiteral("Say it"))); } },
        { "an empty value without a comment is absent", QStringLiteral("title: t\nicon:\nprompt: p"),
            [](const Rule& r) { EXPECT_FALSE(r.icon.has_value()); } },
        { "a full-width colon inside a value", QStringLiteral("title: t\nprompt: 注意：正式"),
            [](const Rule& r) { EXPECT_EQ(r.prompt, std::optional<QString>(QStringLiteral("注意：正式"))); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rule = readRule(c.yaml);
        ASSERT_TRUE(rule) << rule.error().description().toStdString();
        c.check(*rule);
    }
}

TEST(Rule, FailuresSayWhatAndWhere)
{
    struct Case {
        const char* name;
        QString yaml;
        YamlError::Kind kind;
        QString fragment; // expected inside the description
        int line;
    };
    const Case cases[] = {
        { "no title", QStringLiteral("name: x\nprompt: y"), YamlError::Kind::corruptedData,
            QStringLiteral("规则缺少 title 字段"), 1 },
        { "null title", QStringLiteral("title: null"), YamlError::Kind::corruptedData,
            QStringLiteral("规则缺少 title 字段"), 1 },
        { "title as list", QStringLiteral("title: [a]"), YamlError::Kind::typeMismatch, QStringLiteral("title"), 1 },
        { "non-numeric weight", QStringLiteral("title: t\nweight: heavy"), YamlError::Kind::typeMismatch,
            QStringLiteral("weight"), 2 },
        { "quoted number is text", QStringLiteral("title: t\nminLength: '3'"), YamlError::Kind::typeMismatch,
            QStringLiteral("minLength"), 2 },
        { "decimal length", QStringLiteral("title: t\nmaxLength: 2.5"), YamlError::Kind::typeMismatch,
            QStringLiteral("maxLength"), 2 },
        { "length beyond 64 bits", QStringLiteral("title: t\nmaxLength: 99999999999999999999"),
            YamlError::Kind::invalidData, QStringLiteral("maxLength"), 2 },
        { "boolean as text", QStringLiteral("title: t\n\nsilent: 'true'"), YamlError::Kind::typeMismatch,
            QStringLiteral("第 3 行第 9 列"), 3 },
        { "after in other case", QStringLiteral("title: t\nafter: Paste-Result"), YamlError::Kind::invalidData,
            QStringLiteral("Paste-Result"), 2 },
        { "before with low line", QStringLiteral("title: t\nbefore: paste_plain"), YamlError::Kind::invalidData,
            QStringLiteral("before"), 2 },
        { "lang upper case", QStringLiteral("title: t\nlang: ZH"), YamlError::Kind::invalidData, QStringLiteral("lang"),
            2 },
        { "list is no rule", QStringLiteral("- a\n- b"), YamlError::Kind::typeMismatch, QStringLiteral("映射"), 1 },
        { "first failing field in reading order", QStringLiteral("title: t\nweight: x\nprompt: [1]"),
            YamlError::Kind::typeMismatch, QStringLiteral("prompt"), 3 },
        { "mapping under requirements", QStringLiteral("title: t\nrequirements:\n  a: b"),
            YamlError::Kind::typeMismatch, QStringLiteral("requirements"), 3 },
        { "list of lists under requiredApps", QStringLiteral("title: t\nrequiredApps: [[a], b]"),
            YamlError::Kind::typeMismatch, QStringLiteral("requiredApps[0]"), 2 },
        { "empty requirement item", QStringLiteral("title: t\nrequirements:\n  -\n  - url"),
            YamlError::Kind::typeMismatch, QStringLiteral("requirements[0]"), 3 },
        // Text without quotes that YAML reads as something else.
        { "title read as a tag", QStringLiteral("title: !important rule"), YamlError::Kind::unquotedText,
            QStringLiteral("「!important」当作标签"), 1 },
        { "prompt read as a tag", QStringLiteral("title: t\nprompt: !Translate"), YamlError::Kind::unquotedText,
            QStringLiteral("请用引号括起来"), 2 },
        { "prompt read as a comment", QStringLiteral("title: t\nprompt: # Translate this\nicon: x"),
            YamlError::Kind::unquotedText, QStringLiteral("当作注释"), 2 },
        { "icon read as a comment", QStringLiteral("title: t\nicon: #FF0000"), YamlError::Kind::unquotedText,
            QStringLiteral("当作注释"), 2 },
        { "requirement item read as a tag", QStringLiteral("title: t\nrequirements:\n  - url\n  - !cut"),
            YamlError::Kind::unquotedText, QStringLiteral("requirements[1]"), 4 },
        { "requirement item read as a comment", QStringLiteral("title: t\nrequirements:\n  - # cut\n  - url"),
            YamlError::Kind::unquotedText, QStringLiteral("requirements[0]"), 3 },
        { "title read as an anchor", QStringLiteral("title: &important rule"), YamlError::Kind::unquotedText,
            QStringLiteral("「&important」当作锚点"), 1 },
        { "tag on an unknown field", QStringLiteral("title: t\nnote: !later"), YamlError::Kind::unquotedText,
            QStringLiteral("note"), 2 },
        // What a Chinese keyboard types in place of YAML's marks.
        { "full-width colon after the only key", QStringLiteral("title：翻译"), YamlError::Kind::typeMismatch,
            QStringLiteral("全角冒号"), 1 },
        { "ideographic space before a key", QStringLiteral("title: t\n\u3000prompt: x"), YamlError::Kind::structure,
            QStringLiteral("全角空格"), 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rule = readRule(c.yaml);
        ASSERT_FALSE(rule);
        EXPECT_EQ(rule.error().kind, c.kind);
        EXPECT_TRUE(rule.error().description().contains(c.fragment)) << rule.error().description().toStdString();
        EXPECT_EQ(rule.error().line, c.line);
    }
}

TEST(Rule, EncodeWritesCanonicalKeysInFieldOrderAndReadsBackEqual)
{
    auto full = readRule(QStringLiteral(R"(
title: "true"
id: "null"
prompt: "line one\nline two: with colon"
icon: '#hash'
requirements: [url, "!cut", "option-mode=formal"]
regex: '^\s*[-*] (.+)$'
requiredApps: [com.a]
excludedApps: [com.b]
captureHtml: true
captureRtf: true
before: cut
after: copy-selection
restorePasteboard: false
stayVisible: true
urlMatches: '.*'
lang: zh
minLength: -3
maxLength: 9223372036854775807
glossaryHit: false
weight: 0.1
silent: true
rewriteProfileID: "~"
)"));
    ASSERT_TRUE(full) << full.error().description().toStdString();
    const YamlNode encoded = full->encode();
    QStringList keys;
    for (const YamlEntry& entry : encoded.entries) {
        keys << entry.key;
    }
    EXPECT_EQ(keys.join(QLatin1Char(',')),
        QStringLiteral("id,title,prompt,icon,requirements,regex,requiredApps,excludedApps,captureHtml,"
                       "captureRtf,before,after,restorePasteboard,stayVisible,urlMatches,lang,minLength,"
                       "maxLength,glossaryHit,weight,silent,rewriteProfileID"));
    auto again = readRule(full->toYaml());
    ASSERT_TRUE(again) << again.error().description().toStdString();
    EXPECT_EQ(*again, *full);

    // A minimal rule writes only what is always written.
    auto minimal = readRule(QStringLiteral("title: Hi"));
    ASSERT_TRUE(minimal);
    keys.clear();
    for (const YamlEntry& entry : minimal->encode().entries) {
        keys << entry.key;
    }
    EXPECT_EQ(keys.join(QLatin1Char(',')), QStringLiteral("id,title,restorePasteboard,weight"));
    auto minimalAgain = readRule(minimal->toYaml());
    ASSERT_TRUE(minimalAgain);
    EXPECT_EQ(*minimalAgain, *minimal);
}

TEST(Rule, StepRawValuesAreExact)
{
    EXPECT_EQ(afterStepFromRawValue(u"popclip-appear"), AfterStep::popclipAppear);
    EXPECT_EQ(afterStepFromRawValue(u"copy-selection"), AfterStep::copySelection);
    EXPECT_FALSE(afterStepFromRawValue(u"Paste-Result"));
    EXPECT_EQ(beforeStepFromRawValue(u"paste-plain"), BeforeStep::pastePlain);
    EXPECT_FALSE(beforeStepFromRawValue(u"Cut"));
    EXPECT_EQ(rawValue(AfterStep::showStatus), QStringLiteral("show-status"));
}

TEST(YamlDecoder, KeepsKeyOrderAndTypesScalars)
{
    auto node = YamlDecoder::parse(QStringLiteral("z: 1\na: 'x'\nm: ~\nb: \"\"\nc:\n"));
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->isMapping());
    QStringList keys;
    for (const YamlEntry& entry : node->entries) {
        keys << entry.key;
    }
    EXPECT_EQ(keys, (QStringList { "z", "a", "m", "b", "c" }));
    EXPECT_TRUE(node->entries[2].value.isNull());
    EXPECT_TRUE(node->entries[3].value.isScalar()); // a quoted empty text is a text
    EXPECT_TRUE(node->entries[4].value.isNull());

    struct Case {
        QString scalar;
        std::optional<bool> boolean;
        std::optional<qint64> integer;
        std::optional<double> number;
    };
    const Case cases[] = {
        { QStringLiteral("true"), true, {}, {} },
        { QStringLiteral("No"), false, {}, {} },
        { QStringLiteral("'true'"), {}, {}, {} },
        { QStringLiteral("-12"), {}, -12, -12.0 },
        { QStringLiteral("+0x1F"), {}, 31, 31.0 },
        { QStringLiteral("0o17"), {}, 15, 15.0 },
        { QStringLiteral("-9223372036854775808"), {}, std::numeric_limits<qint64>::min(), -9223372036854775808.0 },
        { QStringLiteral(".5"), {}, {}, 0.5 },
        { QStringLiteral("1e3"), {}, {}, 1000.0 },
        { QStringLiteral("-.inf"), {}, {}, -std::numeric_limits<double>::infinity() },
        { QStringLiteral("1_000"), {}, {}, {} },
        { QStringLiteral("e5"), {}, {}, {} },
        { QStringLiteral("0x"), {}, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scalar.toStdString());
        auto parsed = YamlDecoder::parse(QStringLiteral("v: ") + c.scalar);
        ASSERT_TRUE(parsed);
        const YamlNode& value = parsed->entries.at(0).value;
        auto b = value.toBool({});
        auto i = value.toInt64({});
        auto d = value.toDouble({});
        EXPECT_EQ(b ? std::optional<bool>(*b) : std::nullopt, c.boolean);
        EXPECT_EQ(i ? std::optional<qint64>(*i) : std::nullopt, c.integer);
        EXPECT_EQ(d ? std::optional<double>(*d) : std::nullopt, c.number);
        EXPECT_TRUE(value.toText({})); // every scalar reads as text
    }
    auto nan = YamlDecoder::parse(QStringLiteral(".nan"));
    ASSERT_TRUE(nan);
    ASSERT_TRUE(nan->toDouble({}));
    EXPECT_TRUE(std::isnan(*nan->toDouble({})));
}

TEST(YamlDecoder, RefusesHostileOrBrokenInput)
{
    struct Case {
        const char* name;
        QByteArray yaml;
        QString fragment;
    };
    QByteArray deep(5000, '[');
    // A hundred-item list named two hundred times: small to write, far more
    // than any rule file holds once expanded.
    QByteArray wide
        = "a: &a [" + QByteArray("x, ").repeated(99) + "x]\nb: [" + QByteArray("*a, ").repeated(199) + "*a]\n";
    QByteArray bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
    for (char c = 'b'; c <= 'j'; ++c) {
        bomb += QByteArray(1, c) + ": &" + QByteArray(1, c) + " [";
        for (int i = 0; i < 10; ++i) {
            bomb += QByteArray(i ? ", *" : "*") + QByteArray(1, char(c - 1));
        }
        bomb += "]\n";
    }
    const Case cases[] = {
        { "unclosed flow", "a: [1, 2", QStringLiteral("YAML 语法错误") },
        { "bad indentation", "a: 1\n  b: 2\n c: 3", QStringLiteral("第 2 行") },
        { "two documents", "a: 1\n--- # second\nb: 2", QStringLiteral("只能有一个 YAML 文档") },
        { "deep nesting", deep, QStringLiteral("嵌套超过") },
        { "alias bomb", bomb, QStringLiteral("别名展开后的内容过多") },
        { "aliases adding twenty thousand nodes", wide, QStringLiteral("别名展开后的内容过多") },
        { "unknown alias", "a: *nothing", QStringLiteral("未定义的锚点") },
        { "self alias", "a: &a [*a]", QStringLiteral("未定义的锚点") },
        { "complex key", "? [a, b]\n: c", QStringLiteral("映射的键必须是文本") },
        { "binary bytes", QByteArray("title: \x01\x02\x03", 10), QStringLiteral("YAML 语法错误") },
        { "invalid utf-8", QByteArray("title: \xff\xfe", 9), QStringLiteral("YAML 语法错误") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = YamlDecoder::parse(c.yaml);
        ASSERT_FALSE(node);
        EXPECT_TRUE(node.error().description().contains(c.fragment)) << node.error().description().toStdString();
    }
    auto empty = YamlDecoder::parse(QStringLiteral("# only a comment\n"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isNull());
}
