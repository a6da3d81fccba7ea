// The rule loader on real folders: file order, skipped files, documents,
// comments, CRLF files, broken files among good ones, files that cannot be
// read, and the rules shipped with the application.
#include "common/TestEnvironment.h"

#include "QeltCore/rules/RuleEvaluator.h"
#include "QeltCore/rules/RuleLoader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace qelt;

namespace
{

const QString kMixed = QStringLiteral(QELT_TEST_DATA_DIR "/rules-mixed");

QStringList titles(const std::vector<Rule>& rules)
{
    QStringList out;
    for (const Rule& rule : rules) {
        out << rule.title;
    }
    return out;
}

QStringList sources(const std::vector<RuleLoader::FileError>& errors)
{
    QStringList out;
    for (const auto& error : errors) {
        out << error.source();
    }
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void copyFolder(const QString& from, const QString& to)
{
    QDir source(from);
    for (const QFileInfo& info : source.entryInfoList(QDir::Files | QDir::Hidden)) {
        ASSERT_TRUE(QFile::copy(info.filePath(), to + QLatin1Char('/') + info.fileName()));
    }
}

} // namespace

TEST(RuleLoader, LoadsAFolderOfRealRuleFiles)
{
    const auto result = RuleLoader::loadDirectory(kMixed);
    EXPECT_EQ(titles(result.rules),
        (QStringList { "Reply politely", "Summarise", "Open link", "Formal e-mail", "Commented", "From Windows",
            "Second CRLF", "Listed", "Upper extension", "Rule ten", "Rule two", "After separator" }));
    EXPECT_EQ(sources(result.errors), (QStringList { "broken.yaml", "list-without-title.yaml", "no-title.yaml" }));

    ASSERT_EQ(result.rules.size(), 12u);
    const Rule& reply = result.rules[0];
    EXPECT_EQ(reply.id, QStringLiteral("reply-politely"));
    EXPECT_EQ(reply.requiredApps, QStringList { "com.apple.mail" });
    EXPECT_EQ(reply.weight, 2.0);
    EXPECT_EQ(result.rules[2].requirements, QStringList { "isurl" });
    EXPECT_EQ(result.rules[3].rewriteProfileID, std::optional<QString>(QStringLiteral("business-email")));
    EXPECT_EQ(result.rules[3].lang, std::optional<SelectionLanguage>(SelectionLanguage::en));
    const Rule& windows = result.rules[5];
    EXPECT_EQ(windows.minLength, std::optional<qint64>(2));
    EXPECT_EQ(windows.prompt, std::optional<QString>(QStringLiteral("two\nlines"))); // no carriage returns left

    for (const auto& error : result.errors) {
        SCOPED_TRACE(error.source().toStdString());
        ASSERT_TRUE(std::holds_alternative<RuleLoader::LoadError>(error.value));
        EXPECT_TRUE(
            error.description().startsWith(QStringLiteral("规则解析失败 [") + error.source() + QStringLiteral("]：")))
            << error.description().toStdString();
    }
    // The broken file's error points at its line in the file.
    const auto& broken = std::get<RuleLoader::LoadError>(result.errors[0].value);
    EXPECT_EQ(broken.underlying.kind, YamlError::Kind::syntax);
    EXPECT_GE(broken.underlying.line, 2);
    // A list with a rule without title reports that rule's own error, at its line.
    const auto& listed = std::get<RuleLoader::LoadError>(result.errors[1].value);
    EXPECT_TRUE(listed.underlying.description().startsWith(QStringLiteral("规则缺少 title 字段")))
        << listed.underlying.description().toStdString();
    EXPECT_EQ(listed.underlying.line, 2);
    // A second document without title fails the whole file, located in the file.
    const auto& noTitle = std::get<RuleLoader::LoadError>(result.errors[2].value);
    EXPECT_TRUE(noTitle.underlying.description().startsWith(QStringLiteral("规则缺少 title 字段")));
    EXPECT_EQ(noTitle.underlying.line, 3);

    // Loading the same files again gives equal rules, identities included.
    EXPECT_EQ(RuleLoader::loadDirectory(kMixed).rules, result.rules);
}

TEST(RuleLoader, MissingFolderOrFileGivesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto missing = RuleLoader::loadDirectory(dir.filePath(QStringLiteral("absent")));
    EXPECT_TRUE(missing.rules.empty());
    EXPECT_TRUE(missing.errors.empty());
    writeFile(dir.filePath(QStringLiteral("plain.yaml")), "title: x\n");
    auto notAFolder = RuleLoader::loadDirectory(dir.filePath(QStringLiteral("plain.yaml")));
    EXPECT_TRUE(notAFolder.rules.empty());
    EXPECT_TRUE(notAFolder.errors.empty());
}

TEST(RuleLoader, BadFilesGiveTheirOwnErrorsAndOthersStillLoad)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    copyFolder(kMixed, dir.path());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("x.yaml")));
    writeFile(dir.filePath(QStringLiteral("invalid-utf8.yaml")), QByteArray("title: caf\xe9\n"));
    QByteArray binary(4096, '\0');
    QRandomGenerator random(42);
    for (char& c : binary) {
        c = static_cast<char>(random.bounded(256));
    }
    writeFile(dir.filePath(QStringLiteral("binary.yaml")), binary);
    writeFile(dir.filePath(QStringLiteral("controls.yaml")), QByteArray("title: a\x01\x02", 10));
    writeFile(dir.filePath(QStringLiteral("wrong-types.yaml")), "title: t\nminLength: many\n");
    // Editors on other platforms write a byte-order mark and CRLF line ends.
    writeFile(dir.filePath(QStringLiteral("bom.yaml")), "\xEF\xBB\xBF# note\r\ntitle: With BOM\r\n");

    // 5 MB of one valid rule with a long prompt, and 5 MB of junk.
    QByteArray bigPrompt = "title: Big\nprompt: >\n";
    while (bigPrompt.size() < 5 * 1024 * 1024) {
        bigPrompt += "  lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor\n";
    }
    writeFile(dir.filePath(QStringLiteral("huge-valid.yaml")), bigPrompt);
    QByteArray junk;
    while (junk.size() < 5 * 1024 * 1024) {
        junk += "{[: -?&*!|>'\"%@`,\n";
    }
    writeFile(dir.filePath(QStringLiteral("huge-junk.yaml")), junk);

    const auto result = RuleLoader::loadDirectory(dir.path());
    EXPECT_EQ(titles(result.rules),
        (QStringList { "Reply politely", "Summarise", "Open link", "Formal e-mail", "With BOM", "Commented",
            "From Windows", "Second CRLF", "Big", "Listed", "Upper extension", "Rule ten", "Rule two",
            "After separator" }));
    EXPECT_EQ(sources(result.errors),
        (QStringList { "binary.yaml", "broken.yaml", "controls.yaml", "huge-junk.yaml", "invalid-utf8.yaml",
            "list-without-title.yaml", "no-title.yaml", "wrong-types.yaml", "x.yaml" }));
    for (const auto& error : result.errors) {
        SCOPED_TRACE(error.source().toStdString());
        EXPECT_FALSE(error.description().isEmpty());
        EXPECT_TRUE(error.description().contains(error.source()));
    }
    auto isRead = [&](int i) { return std::holds_alternative<RuleLoader::ReadError>(result.errors[i].value); };
    EXPECT_TRUE(isRead(0)); // binary: not UTF-8
    EXPECT_FALSE(isRead(2)); // control characters are UTF-8 but not YAML
    EXPECT_TRUE(isRead(4)); // invalid UTF-8
    EXPECT_TRUE(isRead(8)); // a folder named like a rule file
}

TEST(RuleLoader, SplitsDocumentsByLines)
{
    struct Case {
        const char* name;
        QString text;
        QStringList documents;
    };
    const Case cases[] = {
        { "no separator", QStringLiteral("a: 1\nb: 2"), { QStringLiteral("a: 1\nb: 2") } },
        { "empty text", QString(), { QString() } },
        { "leading separator", QStringLiteral("---\na: 1"), { QString(), QStringLiteral("a: 1") } },
        { "blanks around the separator", QStringLiteral("a\n \t---\u3000\nb"),
            { QStringLiteral("a"), QStringLiteral("b") } },
        { "separator with a comment stays", QStringLiteral("a\n--- # note\nb"),
            { QStringLiteral("a\n--- # note\nb") } },
        { "end markers are dropped", QStringLiteral("a\n...\n---\n ... \nb"),
            { QStringLiteral("a"), QStringLiteral("b") } },
        { "inside a block text too", QStringLiteral("p: |\n  x\n---\n  y"),
            { QStringLiteral("p: |\n  x"), QStringLiteral("  y") } },
        { "CRLF line ends", QStringLiteral("a\r\n---\r\nb\r\n"), { QStringLiteral("a"), QStringLiteral("b\n") } },
        { "CR-only line ends", QStringLiteral("a\r---\rb\r"), { QStringLiteral("a"), QStringLiteral("b\n") } },
        { "trailing separator", QStringLiteral("a\n---\n"), { QStringLiteral("a"), QString() } },
        { "lines kept untrimmed", QStringLiteral("  a: 1  \n"), { QStringLiteral("  a: 1  \n") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RuleLoader::splitDocuments(c.text), c.documents);
    }
}

TEST(RuleLoader, DecodesFileTexts)
{
    struct Case {
        const char* name;
        QString text;
        QStringList titles; // when it loads
        bool fails = false;
    };
    const Case cases[] = {
        { "empty", QString(), {} },
        { "blanks and line ends", QStringLiteral(" \n\t\n"), {} },
        { "comments and blank lines only", QStringLiteral("# one\n\n   # two\n---\n# three"), {} },
        { "comment then mapping", QStringLiteral("# c\ntitle: A"), { "A" } },
        { "list then mapping", QStringLiteral("- title: A\n- title: B\n---\ntitle: C"), { "A", "B", "C" } },
        { "empty list", QStringLiteral("[]"), {} },
        { "separator with a comment is two YAML documents", QStringLiteral("title: A\n--- # note\ntitle: B"), {},
            true },
        { "second document fails the whole file", QStringLiteral("title: A\n---\ntitle: [B"), {}, true },
        { "scalar document", QStringLiteral("just text"), {}, true },
        { "CRLF comment then rule", QStringLiteral("# note\r\ntitle: A\r\n"), { "A" } },
        // Classic Mac editors end lines with a lone CR.
        { "CR-only comment then rules", QStringLiteral("# note\rtitle: A\r---\rtitle: B\rprompt: |\r  x\r"),
            { "A", "B" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rules = RuleLoader::decode(c.text, QStringLiteral("f.yaml"));
        if (c.fails) {
            ASSERT_FALSE(rules);
            EXPECT_EQ(rules.error().source, QStringLiteral("f.yaml"));
            continue;
        }
        ASSERT_TRUE(rules) << rules.error().description().toStdString();
        EXPECT_EQ(titles(*rules), c.titles);
    }
    auto missing = RuleLoader::decode(QStringLiteral("name: x"), QStringLiteral("mine.yml"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(
        missing.error().description().startsWith(QStringLiteral("规则解析失败 [mine.yml]：规则缺少 title 字段")))
        << missing.error().description().toStdString();
}

TEST(RuleLoader, MistakesPeopleMakeInRuleFilesSayHowToMendThem)
{
    struct Case {
        const char* name;
        QString text;
        QString says; // part of the description
        int line;
    };
    const QString quote = QStringLiteral("请用引号括起来");
    const Case cases[] = {
        { "tab indentation", QStringLiteral("title: A\nwhen:\n\tminLength: 3\n"),
            QStringLiteral("YAML 不允许用 Tab 缩进"), 3 },
        { "tab indentation in a list", QStringLiteral("- title: A\n\t- x\n"), QStringLiteral("YAML 不允许用 Tab 缩进"),
            2 },
        { "value starting with #", QStringLiteral("title: #1 rule\nprompt: x\n"), quote, 1 },
        { "value starting with [", QStringLiteral("title: A\nprompt: [draft] tidy this\n"), quote, 2 },
        { "value starting with !", QStringLiteral("title: !important\n"), quote, 1 },
        { "tagged title keeps no text", QStringLiteral("title: !important rule\n"), quote, 1 },
        { "prompt lost to a comment", QStringLiteral("title: A\nprompt: # Translate…\n"), quote, 2 },
        { "requirement lost to a tag", QStringLiteral("title: A\nrequirements:\n  - !cut\n"), quote, 3 },
        { "anchor eats the first word", QStringLiteral("title: &important rule\n"), quote, 1 },
        { "full-width colon in a mapping", QStringLiteral("title: A\nprompt：翻译\n"), QStringLiteral("全角冒号"), 2 },
        { "full-width colon in a list item", QStringLiteral("- title: A\n  prompt：翻译\n  icon: x\n"),
            QStringLiteral("全角冒号"), 2 },
        { "ideographic space as indentation", QStringLiteral("- title: A\n\u3000\u3000prompt: x\n"),
            QStringLiteral("全角空格"), 2 },
        { "tab after a list dash", QStringLiteral("title: A\nrequirements:\n  -\turl\n"), QStringLiteral("Tab"), 3 },
        { "tab after a dash and a space", QStringLiteral("- \ttitle: A\n"), QStringLiteral("Tab"), 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rules = RuleLoader::decode(c.text, QStringLiteral("f.yaml"));
        ASSERT_FALSE(rules);
        const QString description = rules.error().description();
        EXPECT_TRUE(description.contains(c.says)) << description.toStdString();
        EXPECT_EQ(rules.error().underlying.line, c.line) << description.toStdString();
    }
    // A flow list that is meant as one is no mistake.
    auto list = RuleLoader::decode(
        QStringLiteral("title: A\nwhen:\n  apps: [org.example.mail, org.example.chat]\n"), QStringLiteral("f.yaml"));
    EXPECT_TRUE(list) << list.error().description().toStdString();
}

// Text that YAML takes for one of its own marks when it is written without
// quotes: each file fails with what YAML made of it, the line and column of
// the value, and the advice to quote it, instead of loading without the text
// or with libyaml's own English words.
TEST(RuleLoader, UnquotedTextYamlTakesForItsMarksIsNamedWithItsPlace)
{
    struct Case {
        const char* name;
        QString value; // written after "prompt: " on the file's third line
        QString says; // part of the description
        int column;
    };
    const Case cases[] = {
        { "three exclamation marks", QStringLiteral("!!! 注意：保留原文格式"), QStringLiteral("「!!!」当作标签"), 9 },
        { "a foreign tag", QStringLiteral("!!python/name:os.system keep this"),
            QStringLiteral("「!!python/name:os.system」当作标签"), 9 },
        { "a core tag that is no plain value", QStringLiteral("!!binary aGk="), QStringLiteral("「!!binary」当作标签"),
            9 },
        { "an alias that is no name", QStringLiteral("*注意 保留格式"), QStringLiteral("值以「*」开头"), 9 },
        { "an alias followed by text", QStringLiteral("*important rule"), QStringLiteral("如果「*important」是文字"),
            9 },
        { "an alias of no anchor", QStringLiteral("*important"), QStringLiteral("如果「*important」是文字"), 9 },
        { "an at sign", QStringLiteral("@同事 帮我看看"), QStringLiteral("值以「@」开头"), 9 },
        { "a backtick", QStringLiteral("`code` 解释一下"), QStringLiteral("值以「`」开头"), 9 },
        { "a percent sign", QStringLiteral("%d 件商品"), QStringLiteral("值以「%」开头"), 9 },
        { "a question mark and a space", QStringLiteral("? 为什么"), QStringLiteral("值以「? 」开头"), 9 },
        { "a bar and a space", QStringLiteral("| 保留格式"), QStringLiteral("值以「|」开头"), 9 },
        { "a dash and a space", QStringLiteral("- 列成要点"), QStringLiteral("值以「- 」开头"), 9 },
        { "a colon and a space inside", QStringLiteral("注意: 保留原文格式"), QStringLiteral("值里有「: 」"), 11 },
        { "a colon at the end", QStringLiteral("翻译成英文，注意:"), QStringLiteral("值里有「: 」"), 17 },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        writeFile(dir.filePath(QStringLiteral("case-%1.yaml").arg(i, 2, 10, QLatin1Char('0'))),
            QStringLiteral("# 我的规则\ntitle: 改写\nprompt: %1\nicon: pencil\n").arg(cases[i].value).toUtf8());
    }
    const auto result = RuleLoader::loadDirectory(dir.path());
    EXPECT_TRUE(result.rules.empty()) << result.rules.front().prompt.value_or(QString()).toStdString();
    ASSERT_EQ(result.errors.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const RuleLoader::FileError& error = result.errors[i];
        ASSERT_TRUE(std::holds_alternative<RuleLoader::LoadError>(error.value));
        const YamlError& underlying = std::get<RuleLoader::LoadError>(error.value).underlying;
        const QString description = error.description();
        EXPECT_TRUE(description.contains(c.says)) << description.toStdString();
        EXPECT_TRUE(description.contains(QStringLiteral("请用引号括起来"))) << description.toStdString();
        EXPECT_EQ(underlying.line, 3) << description.toStdString();
        EXPECT_EQ(underlying.column, c.column) << description.toStdString();
        EXPECT_FALSE(description.contains(QStringLiteral("not allowed"))) << description.toStdString();
        EXPECT_FALSE(description.contains(QStringLiteral("cannot start"))) << description.toStdString();
    }

    // The same mistake in a list item, and what YAML does read as text.
    struct Loads {
        const char* name;
        QString text;
        std::function<void(const Rule&)> check;
    };
    const Loads loads[] = {
        { "a plain text tag", QStringLiteral("title: t\nprompt: !!str 3\n"),
            [](const Rule& rule) { EXPECT_EQ(rule.prompt, std::optional<QString>(QStringLiteral("3"))); } },
        { "a non-specific tag", QStringLiteral("title: t\nprompt: ! 注意\n"),
            [](const Rule& rule) { EXPECT_EQ(rule.prompt, std::optional<QString>(QStringLiteral("注意"))); } },
        { "plain typed values",
            QStringLiteral("title: t\nminLength: !!int 3\nweight: !!float 2.5\nsilent: !!bool true\n"),
            [](const Rule& rule) {
                EXPECT_EQ(rule.minLength, std::optional<qint64>(3));
                EXPECT_EQ(rule.weight, 2.5);
                EXPECT_TRUE(rule.silent);
            } },
        { "a null tag", QStringLiteral("title: t\nicon: !!null\n"),
            [](const Rule& rule) { EXPECT_EQ(rule.icon, std::nullopt); } },
        { "marks that YAML takes as text", QStringLiteral("title: t\nprompt: -x ?y a:b 注意：保留\nicon: 'a: b'\n"),
            [](const Rule& rule) {
                EXPECT_EQ(rule.prompt, std::optional<QString>(QStringLiteral("-x ?y a:b 注意：保留")));
                EXPECT_EQ(rule.icon, std::optional<QString>(QStringLiteral("a: b")));
            } },
    };
    QTemporaryDir good;
    ASSERT_TRUE(good.isValid());
    for (std::size_t i = 0; i < std::size(loads); ++i) {
        writeFile(good.filePath(QStringLiteral("good-%1.yaml").arg(i)), loads[i].text.toUtf8());
    }
    writeFile(good.filePath(QStringLiteral("list.yaml")),
        QStringLiteral("- title: A\n  requirements:\n    - url\n    - @cut\n").toUtf8());
    const auto loaded = RuleLoader::loadDirectory(good.path());
    ASSERT_EQ(loaded.rules.size(), std::size(loads));
    for (std::size_t i = 0; i < std::size(loads); ++i) {
        SCOPED_TRACE(loads[i].name);
        loads[i].check(loaded.rules[i]);
    }
    ASSERT_EQ(sources(loaded.errors), QStringList { "list.yaml" });
    const YamlError& listed = std::get<RuleLoader::LoadError>(loaded.errors[0].value).underlying;
    EXPECT_TRUE(listed.message.contains(QStringLiteral("值以「@」开头"))) << listed.message.toStdString();
    EXPECT_EQ(listed.line, 4);
    EXPECT_EQ(listed.column, 7);
}

TEST(RuleLoader, AWrongItemOfAListIsReportedWithItsLineAndTheOthersLoad)
{
    const QString text = QStringLiteral("# my rules\n"
                                        "- title: A\n"
                                        "- title: B\n"
                                        "  prompt: !Translate\n"
                                        "- name: no title\n"
                                        "- just text\n"
                                        "- title: E\n");
    const RuleLoader::FileResult result = RuleLoader::decodeFile(text, QStringLiteral("mine.yaml"));
    EXPECT_EQ(titles(result.rules), (QStringList { "A", "E" }));
    struct Expected {
        int line;
        QString says;
    };
    const Expected expected[] = {
        { 4, QStringLiteral("请用引号括起来") },
        { 5, QStringLiteral("规则缺少 title 字段") },
        { 6, QStringLiteral("规则应为映射（键: 值），实际是文本") },
    };
    ASSERT_EQ(result.errors.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const QString description = result.errors[i].description();
        EXPECT_EQ(result.errors[i].underlying.line, expected[i].line) << description.toStdString();
        EXPECT_TRUE(description.contains(expected[i].says)) << description.toStdString();
        EXPECT_TRUE(description.startsWith(QStringLiteral("规则解析失败 [mine.yaml]："))) << description.toStdString();
        EXPECT_FALSE(description.contains(QStringLiteral("实际是列表"))) << description.toStdString();
    }
    // The all-or-nothing reading reports the first of them.
    auto strict = RuleLoader::decode(text, QStringLiteral("mine.yaml"));
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error(), result.errors.front());

    // A folder holding such a file loads the good rules and lists each error.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("mine.yaml")), text.toUtf8());
    const auto loaded = RuleLoader::loadDirectory(dir.path());
    EXPECT_EQ(titles(loaded.rules), (QStringList { "A", "E" }));
    EXPECT_EQ(sources(loaded.errors), (QStringList { "mine.yaml", "mine.yaml", "mine.yaml" }));

    // A document that is no rule at all still fails its file whole.
    const RuleLoader::FileResult whole
        = RuleLoader::decodeFile(text + QStringLiteral("---\nname: x\n"), QStringLiteral("mine.yaml"));
    EXPECT_TRUE(whole.rules.empty());
    ASSERT_EQ(whole.errors.size(), 1u);
    EXPECT_EQ(whole.errors[0].underlying.line, 9);
}

TEST(RuleLoader, LinksAreFollowedAndADanglingOneIsAReadError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("target.txt")), "title: Linked\n");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("target.txt")), dir.filePath(QStringLiteral("a.yaml"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.txt")), dir.filePath(QStringLiteral("b.yaml"))));
    const auto result = RuleLoader::loadDirectory(dir.path());
    EXPECT_EQ(titles(result.rules), QStringList { "Linked" });
    ASSERT_EQ(sources(result.errors), QStringList { "b.yaml" });
    EXPECT_TRUE(std::holds_alternative<RuleLoader::ReadError>(result.errors[0].value));
    EXPECT_TRUE(result.errors[0].description().startsWith(QStringLiteral("无法读取规则文件 [b.yaml]")))
        << result.errors[0].description().toStdString();
}

TEST(RuleLoader, BuiltInRulesLoadCleanlyAndSilenceWhatTheyShould)
{
    const auto shipped = RuleLoader::loadDirectory(QStringLiteral(":/QeltCore/rules"));
    const auto builtIn = RuleLoader::loadBuiltIn();
    EXPECT_TRUE(shipped.errors.empty()) << (shipped.errors.empty() ? ""
                                                                   : shipped.errors[0].description().toStdString());
    ASSERT_FALSE(builtIn.empty());
    EXPECT_EQ(builtIn, shipped.rules);

    RuleEvaluator evaluator;
    auto evaluate = [&](const QString& text, const QString& bundleId) {
        ContextSnapshot snapshot;
        snapshot.app = AppInfo { bundleId, QStringLiteral("App") };
        snapshot.selection = SelectionInfo(text, std::nullopt);
        snapshot.timestamp = QDateTime::currentDateTimeUtc();
        return evaluator.evaluate(builtIn, snapshot, GlossaryMatcher());
    };
    struct Case {
        QString text;
        QString bundleId;
        bool silent;
    };
    const Case cases[] = {
        { QStringLiteral("7"), QStringLiteral("org.gnome.TextEditor"), true },
        { QStringLiteral("42"), QStringLiteral("org.gnome.TextEditor"), false },
        { QStringLiteral("hunter2"), QStringLiteral("org.keepassxc.KeePassXC"), true },
        { QStringLiteral("—"), QStringLiteral("org.gnome.TextEditor"), true },
        { QStringLiteral("Hello, world."), QStringLiteral("org.gnome.TextEditor"), false },
        { QStringLiteral("你好"), QStringLiteral("com.apple.mail"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(evaluate(c.text, c.bundleId).isSilent(), c.silent);
    }
}
