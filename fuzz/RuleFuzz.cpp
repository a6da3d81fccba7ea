// Fuzz entry point for the rule-file reader and the requirement-token parser.
//
// LLVMFuzzerTestOneInput is the libFuzzer entry point. Without libFuzzer the
// file builds into a plain mutation driver (QELT_FUZZ_MAIN): it starts from
// seed files, mutates them and also throws purely random bytes at the same
// entry point for a given time:
//
//   build/fuzz/qelt_fuzz_rules 600 tests/QeltCore/data/rules-mixed src/QeltCore/resources/rules
//
// scripts/fuzz builds it as a libFuzzer program and runs it over its corpus.
//
// Besides "does not crash", every input checks two properties: a rule that was
// read writes back to YAML that reads as an equal rule, and evaluating the
// rules never throws or hangs.

#include "QeltCore/context/ContextSnapshot.h"
#include "QeltCore/glossary/GlossaryMatcher.h"
#include "QeltCore/rules/Rule.h"
#include "QeltCore/rules/RuleEvaluator.h"
#include "QeltCore/rules/RuleLoader.h"
#include "QeltCore/rules/RuleRequirement.h"
#include "QeltCore/rules/YamlDecoder.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

bool sameRule(const qelt::Rule& a, const qelt::Rule& b)
{
    if (std::isnan(a.weight) && std::isnan(b.weight)) {
        qelt::Rule x = a;
        qelt::Rule y = b;
        x.weight = 0;
        y.weight = 0;
        return x == y;
    }
    return a == b;
}

void fuzzOne(const QByteArray& bytes)
{
    using namespace qelt;

    // The YAML reader on raw bytes (not necessarily UTF-8).
    auto node = YamlDecoder::parse(bytes);
    if (node) {
        (void)Rule::fromYaml(*node);
    } else {
        (void)node.error().description();
    }

    // The whole file path: splitting, comment detection, list and single-rule attempts.
    const QString text = QString::fromUtf8(bytes);
    auto rules = RuleLoader::decode(text, QStringLiteral("fuzz.yaml"));
    if (!rules) {
        (void)rules.error().description();
    } else {
        for (const Rule& rule : *rules) {
            const QString written = rule.toYaml();
            auto reread = YamlDecoder::parse(written);
            if (!reread) {
                std::fprintf(stderr, "written rule does not parse:\n%s\n%s\n", qPrintable(written),
                    qPrintable(reread.error().description()));
                std::abort();
            }
            auto again = Rule::fromYaml(*reread);
            if (!again || !sameRule(*again, rule)) {
                std::fprintf(stderr, "round trip changed the rule:\n%s\n", qPrintable(written));
                std::abort();
            }
        }
    }

    // Requirement tokens: every line of the input is a token.
    ContextSnapshot snapshot;
    snapshot.app = AppInfo { QStringLiteral("com.apple.mail"), QStringLiteral("Mail") };
    snapshot.selection = SelectionInfo(text.left(2000), std::nullopt, true, false, true);
    snapshot.url = QStringLiteral("https://example.com/a?b=c");
    snapshot.timestamp = QDateTime::fromSecsSinceEpoch(0);
    RuleEnvironment environment;
    environment.options = { { QStringLiteral("mode"), QStringLiteral("formal") } };
    environment.fileExists = [](const QString& path) { return path.size() % 2 == 0; };
    QString working = snapshot.selection->text;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size() && i < 64; ++i) {
        if (auto clause = RequirementClause::fromToken(lines[i])) {
            auto outcome = RequirementChecker::check(*clause, snapshot.selection, working, environment);
            if (clause->negated && outcome.narrowedText) {
                std::fprintf(stderr, "a negated clause narrowed the text\n");
                std::abort();
            }
            if (outcome.narrowedText) {
                working = *outcome.narrowedText;
            }
        }
    }

    // Evaluation of whatever rules the input gave.
    if (rules && !rules->empty()) {
        RuleEvaluator evaluator(environment);
        (void)evaluator.evaluate(*rules, snapshot,
            GlossaryMatcher({ GlossaryTerm { QStringLiteral("example"), QString(), std::nullopt, true } }));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzOne(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}

#ifdef QELT_FUZZ_MAIN

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

namespace
{

const char* const kTokens[] = {
    "---\n",
    "...\n",
    "- ",
    ": ",
    "? ",
    "&a ",
    "*a",
    "&b [*a, *a, *a]\n",
    "!!str ",
    "!!int ",
    "!!null ",
    "! ",
    "[",
    "]",
    "{",
    "}",
    ",",
    "|\n  ",
    ">-\n  ",
    "'",
    "\"",
    "\\u00e9",
    "\\x",
    "#",
    "\t",
    "\r\n",
    "\r",
    "\n",
    "%YAML 1.1\n",
    "%TAG ! tag:x,2000:\n",
    "title: ",
    "requirements: ",
    "regex: ",
    "urlMatches: ",
    "weight: ",
    "minLength: ",
    "lang: ",
    "before: ",
    "after: ",
    "glossary_hit: ",
    "silent: true\n",
    "~",
    "null",
    ".nan",
    "-.inf",
    "0x7fffffffffffffff",
    "99999999999999999999",
    "1e400",
    "url",
    "!isurl",
    "option-mode=formal",
    "email",
    "path",
    "/etc/hosts",
    "https://a.example.com/x",
    "ann@example.com",
    "(a+)+$",
    "\\",
    "\xe4\xb8\xad",
    "\xf0\x9f\x98\x80",
    "\xff",
    "\x00",
    "e\xcc\x81",
};

// A rule file written the way people write them, from a small grammar: loose
// key spellings, values of every type, lists, flow and block styles, several
// documents, comments and either line end.
QByteArray generate(QRandomGenerator& random)
{
    static const char* const keys[]
        = { "title", "Title", "id", "prompt", "icon", "requirements", "regex", "required_apps", "Excluded-Apps",
              "capture html", "captureRtf", "before", "after", "restorePasteboard", "stay_visible", "url-matches",
              "lang", "min_length", "MAXLENGTH", "glossaryHit", "weight", "silent", "rewrite-profile-id", "author" };
    static const char* const scalars[] = { "x", "Reply to Boss!", "'quoted'", "\"double \\n\"", "true", "no", "~", "",
        "3", "-1", "0x10", "2.5", ".inf", "zh", "ZH", "paste-plain", "popclip-appear", "url", "!cut", "'\\d+'", "'(['",
        "'(a+)+$'", "\"\\\\bterm\\\\b\"", "com.apple.mail", "翻译 → English", "😀" };
    const QByteArray newline = random.bounded(3) == 0 ? "\r\n" : "\n";
    QByteArray out;
    const int documents = 1 + random.bounded(3);
    for (int d = 0; d < documents; ++d) {
        if (d > 0 || random.bounded(4) == 0) {
            out += (random.bounded(5) == 0 ? " --- " : "---") + newline;
        }
        if (random.bounded(4) == 0) {
            out += "# comment" + newline;
        }
        const bool list = random.bounded(3) == 0;
        const int rules = list ? 1 + random.bounded(3) : 1;
        for (int r = 0; r < rules; ++r) {
            const int fields = random.bounded(8);
            for (int f = 0; f < fields; ++f) {
                out += list ? (f == 0 ? "- " : "  ") : "";
                out += keys[random.bounded(int(std::size(keys)))];
                out += ":";
                switch (random.bounded(4)) {
                case 0:
                    out += " [";
                    for (int k = random.bounded(4); k > 0; --k) {
                        out += scalars[random.bounded(int(std::size(scalars)))];
                        out += k > 1 ? ", " : "";
                    }
                    out += "]";
                    break;
                case 1:
                    out += newline;
                    for (int k = 1 + random.bounded(3); k > 0; --k) {
                        out += (list ? "    - " : "  - ")
                            + QByteArray(scalars[random.bounded(int(std::size(scalars)))]);
                        out += k > 1 ? newline : QByteArray();
                    }
                    break;
                default:
                    out += " ";
                    out += scalars[random.bounded(int(std::size(scalars)))];
                    break;
                }
                out += newline;
            }
            if (random.bounded(3) > 0) {
                out += (list && fields == 0 ? "- "
                               : list       ? "  "
                                            : "")
                    + QByteArray("title: T") + QByteArray::number(random.bounded(100)) + newline;
            }
        }
        if (random.bounded(6) == 0) {
            out += "..." + newline;
        }
    }
    return out;
}

QByteArray mutate(QByteArray input, QRandomGenerator& random, const std::vector<QByteArray>& corpus)
{
    const int rounds = 1 + random.bounded(8);
    for (int r = 0; r < rounds; ++r) {
        const qsizetype at = input.isEmpty() ? 0 : random.bounded(input.size() + 1);
        switch (random.bounded(7)) {
        case 0: // flip a byte
            if (!input.isEmpty()) {
                input[random.bounded(input.size())] = static_cast<char>(random.bounded(256));
            }
            break;
        case 1: // insert a token
        {
            const char* token = kTokens[random.bounded(int(std::size(kTokens)))];
            input.insert(at, QByteArray(token, token[0] == 0 ? 1 : qsizetype(std::strlen(token))));
            break;
        }
        case 2: // delete a range
            if (!input.isEmpty()) {
                input.remove(at, random.bounded(16) + 1);
            }
            break;
        case 3: // duplicate a range
            if (!input.isEmpty()) {
                const qsizetype from = random.bounded(input.size());
                input.insert(at, input.mid(from, random.bounded(64) + 1));
            }
            break;
        case 4: // splice another corpus entry
        {
            const QByteArray& other = corpus[random.bounded(int(corpus.size()))];
            if (!other.isEmpty()) {
                const qsizetype from = random.bounded(other.size());
                input.insert(at, other.mid(from, random.bounded(128) + 1));
            }
            break;
        }
        case 5: // random bytes
        {
            QByteArray noise(random.bounded(8) + 1, '\0');
            for (char& c : noise) {
                c = static_cast<char>(random.bounded(256));
            }
            input.insert(at, noise);
            break;
        }
        case 6: // indentation change of a line
            input.insert(at, QByteArray(random.bounded(6), ' '));
            break;
        }
    }
    if (input.size() > 64 * 1024) {
        input.truncate(64 * 1024);
    }
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    std::vector<QByteArray> corpus;
    for (int i = 2; i < argc; ++i) {
        QDirIterator it(QString::fromLocal8Bit(argv[i]), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) {
                corpus.push_back(file.readAll());
            }
        }
    }
    corpus.push_back("title: seed\nrequirements: [url, '!cut']\nregex: '\\d+'\n");
    corpus.push_back("- title: a\n  weight: 2\n- {title: b, lang: zh}\n---\ntitle: c\n");

    QRandomGenerator random(static_cast<quint32>(argc > 1 ? std::atoi(argv[1]) * 7919 : 1));
    QElapsedTimer timer;
    timer.start();
    std::uint64_t executions = 0;
    std::uint64_t randomRuns = 0;
    std::uint64_t generatedRuns = 0;
    std::uint64_t rulesRead = 0;
    while (timer.elapsed() < seconds * 1000LL) {
        QByteArray input;
        if (random.bounded(5) == 0) {
            input = generate(random);
            if (random.bounded(2) == 0) {
                input = mutate(input, random, corpus);
            }
            ++generatedRuns;
        } else if (random.bounded(10) == 0) {
            input = QByteArray(random.bounded(512), '\0');
            for (char& c : input) {
                c = static_cast<char>(random.bounded(256));
            }
            ++randomRuns;
        } else {
            input = mutate(corpus[random.bounded(int(corpus.size()))], random, corpus);
            // Keep a few mutants as new seeds so that changes accumulate.
            if (random.bounded(50) == 0 && corpus.size() < 5000) {
                corpus.push_back(input);
            }
        }
        fuzzOne(input);
        if (auto rules = qelt::RuleLoader::decode(QString::fromUtf8(input), QStringLiteral("f.yaml"))) {
            rulesRead += rules->size();
        }
        ++executions;
    }
    std::printf("executions: %llu (random %llu, generated %llu, mutated %llu), rules read %llu, corpus %zu, "
                "crashes: 0\n",
        static_cast<unsigned long long>(executions), static_cast<unsigned long long>(randomRuns),
        static_cast<unsigned long long>(generatedRuns),
        static_cast<unsigned long long>(executions - randomRuns - generatedRuns),
        static_cast<unsigned long long>(rulesRead), corpus.size());
    return 0;
}

#endif
