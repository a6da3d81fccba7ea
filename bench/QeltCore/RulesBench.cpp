// Rule evaluation with a large rule list, cache warm and cold, and loading a
// folder of rule files.
#include "QeltCore/rules/RuleEvaluator.h"
#include "QeltCore/rules/RuleLoader.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace qelt;

namespace
{

// 1,000 rules, each with a regular expression, an address pattern and
// requirements; about half of them match the snapshot below.
std::vector<Rule> thousandRules()
{
    std::vector<Rule> rules;
    rules.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        Rule rule;
        rule.title = QStringLiteral("Rule %1").arg(i);
        rule.id = Rule::slug(rule.title);
        rule.weight = i % 7;
        rule.urlMatches = i % 2 == 0 ? QStringLiteral("^https://docs\\.example\\.com/(guide|ref)/%1?").arg(i % 10)
                                     : QStringLiteral("example\\.org/section-%1$").arg(i);
        rule.requirements = i % 10 == 0
            ? QStringList { QStringLiteral("text"), QStringLiteral("url") }
            : QStringList { QStringLiteral("text"), QStringLiteral("!paste"), QStringLiteral("option-mode=formal") };
        rule.regex = QStringLiteral("\\b(term%1|word%2)\\w*\\b").arg(i).arg(i % 50);
        rules.push_back(std::move(rule));
    }
    return rules;
}

ContextSnapshot bigSnapshot()
{
    QString text;
    int n = 0;
    while (text.size() < 2000) {
        text += QStringLiteral("word%1 and some filler text, ").arg(n % 60);
        if (n == 20) {
            text += QStringLiteral("see https://docs.example.com/guide/intro for more; ");
        }
        ++n;
    }
    text.truncate(2000);
    ContextSnapshot snapshot;
    snapshot.app = AppInfo { QStringLiteral("com.apple.mail"), QStringLiteral("Mail") };
    snapshot.selection = SelectionInfo(text, std::nullopt, true, false, false);
    snapshot.url = QStringLiteral("https://docs.example.com/guide/setup");
    snapshot.timestamp = QDateTime::currentDateTimeUtc();
    return snapshot;
}

RuleEnvironment formalEnvironment()
{
    RuleEnvironment environment;
    environment.options = { { QStringLiteral("mode"), QStringLiteral("formal") } };
    return environment;
}

void BM_EvaluateThousandRulesWarm(benchmark::State& state)
{
    const auto rules = thousandRules();
    const auto snapshot = bigSnapshot();
    const GlossaryMatcher glossary({ GlossaryTerm { QStringLiteral("filler"), QString(), std::nullopt, true } });
    RuleEvaluator evaluator(formalEnvironment());
    const auto first = evaluator.evaluate(rules, snapshot, glossary);
    state.counters["matches"] = static_cast<double>(first.matchList().size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluator.evaluate(rules, snapshot, glossary));
    }
}
BENCHMARK(BM_EvaluateThousandRulesWarm)->Unit(benchmark::kMillisecond);

void BM_EvaluateThousandRulesCold(benchmark::State& state)
{
    const auto rules = thousandRules();
    const auto snapshot = bigSnapshot();
    const GlossaryMatcher glossary({ GlossaryTerm { QStringLiteral("filler"), QString(), std::nullopt, true } });
    for (auto _ : state) {
        RuleEvaluator evaluator(formalEnvironment()); // empty pattern cache every time
        benchmark::DoNotOptimize(evaluator.evaluate(rules, snapshot, glossary));
    }
}
BENCHMARK(BM_EvaluateThousandRulesCold)->Unit(benchmark::kMillisecond);

void BM_LoadFolderOfTwoHundredFiles(benchmark::State& state)
{
    QTemporaryDir dir;
    for (int i = 0; i < 200; ++i) {
        QFile file(dir.filePath(QStringLiteral("rules-%1.yaml").arg(i)));
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write rule files");
            return;
        }
        QByteArray text = "# rules written by hand\n";
        for (int r = 0; r < 3; ++r) {
            text += QStringLiteral("- title: Rule %1-%2\n"
                                   "  required_apps: [com.apple.mail, org.gnome.TextEditor]\n"
                                   "  Requirements: [text, '!cut']\n"
                                   "  regex: '\\b\\w+@\\w+\\.com\\b'\n"
                                   "  url-matches: 'example\\.com/%1'\n"
                                   "  min_length: 3\n"
                                   "  weight: %2\n")
                        .arg(i)
                        .arg(r)
                        .toUtf8();
        }
        text += "---\ntitle: Single " + QByteArray::number(i) + "\nsilent: false\nprompt: |\n  Reply briefly.\n";
        file.write(text);
    }
    std::size_t loaded = 0;
    for (auto _ : state) {
        auto result = RuleLoader::loadDirectory(dir.path());
        loaded = result.rules.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["rules"] = static_cast<double>(loaded);
}
BENCHMARK(BM_LoadFolderOfTwoHundredFiles)->Unit(benchmark::kMillisecond);

} // namespace
