// The rule evaluator over snapshots: application, language, length, address,
// glossary, requirement and expression conditions; ranking; the silencing
// rule; and the shared pattern cache.
#include "common/TestEnvironment.h"

#include "QeltCore/rules/RuleEvaluator.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace qelt;

namespace
{

ContextSnapshot snapshot(std::optional<QString> text, const QString& bundleId = QStringLiteral("com.apple.mail"),
    std::optional<QString> url = std::nullopt)
{
    ContextSnapshot s;
    s.app = AppInfo { bundleId, QStringLiteral("App") };
    if (text) {
        s.selection = SelectionInfo(*text, std::nullopt);
    }
    s.url = std::move(url);
    s.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    return s;
}

Rule rule(const QString& title, std::function<void(Rule&)> configure = {})
{
    Rule r;
    r.title = title;
    r.id = Rule::slug(title);
    if (configure) {
        configure(r);
    }
    return r;
}

QStringList titles(const RuleEvaluationResult& result)
{
    QStringList out;
    for (const RuleMatch& match : result.matchList()) {
        out << match.rule.title;
    }
    return out;
}

GlossaryMatcher glossary(QStringList terms)
{
    QList<GlossaryTerm> list;
    for (const QString& term : terms) {
        list.push_back(GlossaryTerm { term, QStringLiteral("x"), std::nullopt, true });
    }
    return GlossaryMatcher(list);
}

} // namespace

TEST(RuleEvaluator, SingleRuleConditions)
{
    struct Case {
        const char* name;
        Rule rule;
        ContextSnapshot snapshot;
        std::optional<QString> input; // none: no match
        QStringList glossaryTerms = {};
    };
    const QString mail = QStringLiteral("com.apple.mail");
    const Case cases[] = {
        { "no conditions, no selection", rule("any"), snapshot(std::nullopt), QString() },
        { "no conditions", rule("any"), snapshot(QStringLiteral("hello")), QStringLiteral("hello") },
        { "required app present",
            rule("r",
                [](Rule& r) {
                    r.requiredApps = { "x", "com.apple.mail" };
                }),
            snapshot(QStringLiteral("a")), QStringLiteral("a") },
        { "required app absent", rule("r", [](Rule& r) { r.requiredApps = { "com.apple.Mail" }; }),
            snapshot(QStringLiteral("a")), std::nullopt },
        { "excluded app", rule("r", [](Rule& r) { r.excludedApps = { "com.apple.mail" }; }),
            snapshot(QStringLiteral("a")), std::nullopt },
        { "excluded differs in case", rule("r", [](Rule& r) { r.excludedApps = { "COM.apple.mail" }; }),
            snapshot(QStringLiteral("a")), QStringLiteral("a") },
        { "lang without selection", rule("r", [](Rule& r) { r.lang = SelectionLanguage::other; }),
            snapshot(std::nullopt), std::nullopt },
        { "lang zh", rule("r", [](Rule& r) { r.lang = SelectionLanguage::zh; }), snapshot(QStringLiteral("你好吗")),
            QStringLiteral("你好吗") },
        { "lang mismatch", rule("r", [](Rule& r) { r.lang = SelectionLanguage::en; }),
            snapshot(QStringLiteral("你好吗")), std::nullopt },
        { "minLength 3 on three characters", rule("r", [](Rule& r) { r.minLength = 3; }),
            snapshot(QStringLiteral("你好吗")), QStringLiteral("你好吗") },
        { "minLength 3 on two", rule("r", [](Rule& r) { r.minLength = 3; }), snapshot(QStringLiteral("你好")),
            std::nullopt },
        { "negative minLength", rule("r", [](Rule& r) { r.minLength = -1; }), snapshot(std::nullopt), QString() },
        { "maxLength counts user-perceived characters", rule("r", [](Rule& r) { r.maxLength = 2; }),
            snapshot(QStringLiteral("👍🏽e\u0301")), QStringLiteral("👍🏽e\u0301") },
        { "maxLength exceeded", rule("r", [](Rule& r) { r.maxLength = 2; }), snapshot(QStringLiteral("abc")),
            std::nullopt },
        { "urlMatches without address", rule("r", [](Rule& r) { r.urlMatches = QStringLiteral(".*"); }),
            snapshot(QStringLiteral("a")), std::nullopt },
        { "urlMatches on address", rule("r", [](Rule& r) { r.urlMatches = QStringLiteral("github\\.com/[^/]+/pull"); }),
            snapshot(QStringLiteral("a"), mail, QStringLiteral("https://github.com/o/pull/3")), QStringLiteral("a") },
        { "urlMatches is case-sensitive", rule("r", [](Rule& r) { r.urlMatches = QStringLiteral("GitHub"); }),
            snapshot(QStringLiteral("a"), mail, QStringLiteral("https://github.com")), std::nullopt },
        { "urlMatches that does not compile", rule("r", [](Rule& r) { r.urlMatches = QStringLiteral("(["); }),
            snapshot(QStringLiteral("a"), mail, QStringLiteral("https://x.com")), std::nullopt },
        { "glossaryHit true with empty glossary", rule("r", [](Rule& r) { r.glossaryHit = true; }),
            snapshot(QStringLiteral("Kubernetes")), std::nullopt },
        { "glossaryHit true with a hit", rule("r", [](Rule& r) { r.glossaryHit = true; }),
            snapshot(QStringLiteral("deploy to Kubernetes")), QStringLiteral("deploy to Kubernetes"),
            { QStringLiteral("kubernetes") } },
        { "glossaryHit false with a hit", rule("r", [](Rule& r) { r.glossaryHit = false; }),
            snapshot(QStringLiteral("deploy to Kubernetes")), std::nullopt, { QStringLiteral("kubernetes") } },
        { "glossaryHit false without hits", rule("r", [](Rule& r) { r.glossaryHit = false; }),
            snapshot(QStringLiteral("deploy")), QStringLiteral("deploy"), { QStringLiteral("kubernetes") } },
        { "url then isurl narrows to the first address",
            rule("r",
                [](Rule& r) {
                    r.requirements = { "url", "isurl" };
                }),
            snapshot(QStringLiteral("read https://a.example.com/x then https://b.example.com")),
            QStringLiteral("https://a.example.com/x") },
        { "unknown tokens are skipped",
            rule("r",
                [](Rule& r) {
                    r.requirements = { "texts", "!", "text" };
                }),
            snapshot(QStringLiteral("hi")), QStringLiteral("hi") },
        { "failing requirement", rule("r", [](Rule& r) { r.requirements = { "cut" }; }), snapshot(QStringLiteral("hi")),
            std::nullopt },
        { "regex picks the first whole match", rule("r", [](Rule& r) { r.regex = QStringLiteral("\\d+"); }),
            snapshot(QStringLiteral("order 123 and 456")), QStringLiteral("123") },
        { "regex group is not the input", rule("r", [](Rule& r) { r.regex = QStringLiteral("#(\\d+)"); }),
            snapshot(QStringLiteral("issue #42")), QStringLiteral("#42") },
        { "regex without match", rule("r", [](Rule& r) { r.regex = QStringLiteral("\\d"); }),
            snapshot(QStringLiteral("none")), std::nullopt },
        { "regex dot stops at line ends", rule("r", [](Rule& r) { r.regex = QStringLiteral("a.b"); }),
            snapshot(QStringLiteral("a\nb")), std::nullopt },
        { "regex anchors at the ends of the whole text", rule("r", [](Rule& r) { r.regex = QStringLiteral("^b"); }),
            snapshot(QStringLiteral("a\nb")), std::nullopt },
        { "regex on UTF-16 ranges after an emoji", rule("r", [](Rule& r) { r.regex = QStringLiteral("[a-z]+"); }),
            snapshot(QStringLiteral("😀😀 abc")), QStringLiteral("abc") },
        { "regex after narrowing",
            rule("r",
                [](Rule& r) {
                    r.requirements = { "email" };
                    r.regex = QStringLiteral("@.+$");
                }),
            snapshot(QStringLiteral("write to ann@example.com today")), QStringLiteral("@example.com") },
        { "regex empty match", rule("r", [](Rule& r) { r.regex = QStringLiteral("x*"); }),
            snapshot(QStringLiteral("abc")), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuleEvaluator evaluator;
        const GlossaryMatcher matcher = glossary(c.glossaryTerms);
        const RuleEvaluationResult result = evaluator.evaluate({ c.rule }, c.snapshot, matcher);
        ASSERT_FALSE(result.isSilent());
        if (!c.input) {
            EXPECT_TRUE(result.matchList().empty());
            continue;
        }
        ASSERT_EQ(result.matchList().size(), 1u);
        EXPECT_EQ(result.matchList()[0].input, *c.input);
        EXPECT_EQ(result.matchList()[0].rule, c.rule);
    }
}

TEST(RuleEvaluator, RankingAndSilencing)
{
    const ContextSnapshot s = snapshot(QStringLiteral("hello world"));
    const GlossaryMatcher matcher = glossary({ QStringLiteral("world") });
    RuleEvaluator evaluator;

    EXPECT_EQ(evaluator.evaluate({}, s, matcher), RuleEvaluationResult::matches({}));

    const Rule a = rule("A", [](Rule& r) { r.weight = 1; });
    const Rule b = rule("B", [](Rule& r) { r.weight = 1; });
    const Rule c = rule("C", [](Rule& r) { r.weight = 5; });
    const Rule d = rule("D", [](Rule& r) { r.weight = 1; });
    const Rule nan = rule("NaN", [](Rule& r) { r.weight = std::numeric_limits<double>::quiet_NaN(); });
    const Rule heavy = rule("Heavy", [](Rule& r) { r.weight = 100; });
    const Rule quiet = rule("Quiet", [](Rule& r) { r.silent = true; });
    const Rule quietElsewhere = rule("QuietElsewhere", [](Rule& r) {
        r.silent = true;
        r.requiredApps = { "other" };
    });

    auto ranked = evaluator.evaluate({ a, b, c, nan, d }, s, matcher);
    EXPECT_EQ(titles(ranked), (QStringList { "C", "A", "B", "D", "NaN" }));
    ASSERT_EQ(ranked.matchList().size(), 5u);
    for (const RuleMatch& match : ranked.matchList()) {
        ASSERT_EQ(match.glossaryHits.size(), 1);
        EXPECT_EQ(match.glossaryHits[0].term, QStringLiteral("world"));
    }
    EXPECT_EQ(ranked.matchList()[0].score, 5.0);

    auto silenced = evaluator.evaluate({ heavy, quiet, c }, s, matcher);
    ASSERT_TRUE(silenced.isSilent());
    EXPECT_EQ(*silenced.silencingRule(), quiet);
    EXPECT_TRUE(silenced.matchList().empty());
    EXPECT_EQ(silenced, RuleEvaluationResult::silenced(quiet));

    auto notSilenced = evaluator.evaluate({ quietElsewhere, a }, s, matcher);
    EXPECT_FALSE(notSilenced.isSilent());
    EXPECT_EQ(titles(notSilenced), QStringList { "A" });

    // A custom scorer runs only for matching rules that are not silent.
    QStringList scored;
    RuleEvaluator custom(RuleEnvironment::empty(), [&scored](const Rule& r, const ContextSnapshot&) {
        scored << r.title;
        return r.title == QStringLiteral("B") ? 10.0 : 0.0;
    });
    const Rule never = rule("Never", [](Rule& r) { r.requiredApps = { "other" }; });
    auto custommed = custom.evaluate({ a, never, b }, s, matcher);
    EXPECT_EQ(titles(custommed), (QStringList { "B", "A" }));
    EXPECT_EQ(scored, (QStringList { "A", "B" }));
}

TEST(RuleEvaluator, PatternCacheIsSharedAndSkipsFailures)
{
    const ContextSnapshot s = snapshot(
        QStringLiteral("see example.com"), QStringLiteral("com.apple.mail"), QStringLiteral("https://example.com"));
    const GlossaryMatcher matcher;
    RuleEvaluator evaluator;
    const RuleEvaluator copy = evaluator;
    EXPECT_EQ(copy.regexCache(), evaluator.regexCache());

    const Rule byUrl = rule("u", [](Rule& r) { r.urlMatches = QStringLiteral("example\\.com"); });
    const Rule byRegex = rule("r", [](Rule& r) { r.regex = QStringLiteral("example\\.com"); });
    const Rule broken = rule("b", [](Rule& r) { r.regex = QStringLiteral("(unclosed"); });

    auto first = evaluator.evaluate({ byUrl, byRegex, broken }, s, matcher);
    EXPECT_EQ(titles(first), (QStringList { "u", "r" }));
    EXPECT_EQ(evaluator.regexCache()->storage.size(), 1u);
    EXPECT_EQ(evaluator.regexCache()->compileCount, 2u); // one shared pattern + the broken one

    copy.evaluate({ byUrl, byRegex, broken }, s, matcher);
    EXPECT_EQ(evaluator.regexCache()->storage.size(), 1u);
    EXPECT_EQ(evaluator.regexCache()->compileCount, 3u); // only the broken pattern is compiled again

    // Copies evaluating on several threads share the one cache safely.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([copy, t, &s, &matcher] {
            for (int i = 0; i < 50; ++i) {
                const Rule r = rule("t", [t, i](Rule& x) { x.regex = QStringLiteral("e%1|%2").arg(t).arg(i % 5); });
                copy.evaluate({ r }, s, matcher);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(evaluator.regexCache()->storage.size(), 1u + 4u * 5u);
}

TEST(RuleEvaluator, PathologicalPatternIsNoMatchNotAFreeze)
{
    // Catastrophic backtracking: without the time limit this runs for ages.
    const QString text = QString(40, QLatin1Char('a')) + QStringLiteral("!");
    const Rule evil = rule("evil", [](Rule& r) { r.regex = QStringLiteral("^(a+)+$"); });
    const Rule evilUrl = rule("evilUrl", [](Rule& r) { r.urlMatches = QStringLiteral("^(\\w+\\w?)+$"); });
    const Rule fine = rule("fine");
    RuleEvaluator evaluator;
    const auto started = std::chrono::steady_clock::now();
    auto result = evaluator.evaluate({ evil, evilUrl, fine },
        snapshot(text, QStringLiteral("x"), QString(40, QLatin1Char('w')) + QStringLiteral("-")), GlossaryMatcher());
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(titles(result), QStringList { "fine" });
    // Generous bound: the point is that it ends, not how fast.
    EXPECT_LT(elapsed, std::chrono::seconds(30));
}
