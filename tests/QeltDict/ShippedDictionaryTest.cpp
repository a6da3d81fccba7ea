// The dictionary that the build makes from packages: big enough, in order,
// every line well formed, and the words a user selects most found.
#include "QeltDict/DictFile.h"
#include "QeltDict/DictionaryGate.h"
#include "QeltDict/Normalizer.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

using namespace qelt;

namespace
{

std::shared_ptr<const DictFile> shipped()
{
    const std::shared_ptr<const DictFile> dict = DictFile::bundled();
    EXPECT_TRUE(dict) << "defs.bin was not built: run scripts/bootstrap, then build again";
    return dict;
}

// The card a selection gets, checked to show the entry `key`; nullptr: no
// card, and a model answers.
std::optional<DictionaryGate::Hit> cardFor(const DictionaryGate& gate, const char* selection, const char* key)
{
    std::optional<DictionaryGate::Hit> hit
        = gate.tryLookup(QString::fromUtf8(selection), TranslationLanguage::simplifiedChinese);
    if (!key) {
        EXPECT_FALSE(hit) << hit->text.toStdString();
        return std::nullopt;
    }
    EXPECT_TRUE(hit);
    if (!hit) {
        return std::nullopt;
    }
    EXPECT_EQ(hit->word.toStdString(), key);
    EXPECT_FALSE(hit->display.senses.isEmpty());
    return hit->display.senses.isEmpty() ? std::nullopt : hit;
}

// The words of tools/dictgen/function-words.txt.
QSet<QString> listedFunctionWords()
{
    QSet<QString> words;
    QFile list(QStringLiteral(QELT_DICT_FUNCTION_WORDS));
    EXPECT_TRUE(list.open(QIODevice::ReadOnly)) << QELT_DICT_FUNCTION_WORDS;
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine());
        for (const QString& word : line.section(u'#', 0, 0).split(u' ', Qt::SkipEmptyParts)) {
            words.insert(word.trimmed());
        }
    }
    words.remove(QString());
    return words;
}

} // namespace

TEST(ShippedDictionary, IsFoundAndWellFormed)
{
    const auto dict = shipped();
    ASSERT_TRUE(dict);
    const std::span<const char> bytes = dict->data();
    EXPECT_GT(bytes.size(), 500u * 1000u);
    ASSERT_EQ(bytes.back(), '\n');

    const QSet<QString> functionWords = listedFunctionWords();
    ASSERT_GE(functionWords.size(), 100);
    std::size_t lines = 0;
    std::size_t withoutTranslation = 0;
    std::size_t withBothAccents = 0;
    std::span<const char> previousKey;
    std::size_t from = 0;
    while (from < bytes.size()) {
        const char* end = static_cast<const char*>(std::memchr(bytes.data() + from, '\n', bytes.size() - from));
        ASSERT_NE(end, nullptr);
        const std::span<const char> line(bytes.data() + from, static_cast<std::size_t>(end - (bytes.data() + from)));
        ASSERT_LE(static_cast<qsizetype>(line.size()), dict->maxLineLength());
        const std::size_t tab = std::string_view(line.data(), line.size()).find('\t');
        ASSERT_NE(tab, std::string_view::npos);
        const std::span<const char> key = line.first(tab);
        // Strictly ascending: sorted and without duplicates.
        ASSERT_LT(DictFile::compare(previousKey, key), 0) << std::string(key.data(), key.size());
        const auto entry = DictFile::parse(line);
        ASSERT_TRUE(entry) << std::string(key.data(), key.size());
        // Headwords are the lower-case single words the normaliser produces.
        ASSERT_EQ(Normalizer::normalize(entry->word).value_or(Normalizer::Normalized {}).word, entry->word);
        previousKey = key;
        from = static_cast<std::size_t>(end - bytes.data()) + 1;
        // A line without translation is a function word's, where the lookup stops.
        if (entry->senses.isEmpty()) {
            ASSERT_TRUE(functionWords.contains(entry->word)) << entry->word.toStdString();
            ++withoutTranslation;
            continue;
        }
        ASSERT_FALSE(functionWords.contains(entry->word)) << entry->word.toStdString();
        if (entry->phonetics.size() == 2 && entry->phonetics[0].region == QStringLiteral("uk")
            && entry->phonetics[1].region == QStringLiteral("us")) {
            ++withBothAccents;
        }
        ++lines;
    }
    EXPECT_GE(lines, 10000u);
    EXPECT_GE(withBothAccents, lines * 99 / 100);
    EXPECT_EQ(withoutTranslation, static_cast<std::size_t>(functionWords.size()));
}

TEST(ShippedDictionary, AnswersCommonWords)
{
    const auto dict = shipped();
    ASSERT_TRUE(dict);
    struct Case {
        const char* word;
        const char* sense; // a translation the senses must contain
    };
    const Case cases[] = { { "apple", "苹果" }, { "run", "跑" }, { "water", "水" }, { "computer", "计算机" },
        { "dog", "狗" }, { "book", "书" }, { "beautiful", "美丽" }, { "eat", "吃" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const auto entry = dict->lookup(QString::fromUtf8(c.word));
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->senses.join(QLatin1Char('\n')).contains(QString::fromUtf8(c.sense)));
        ASSERT_EQ(entry->phonetics.size(), 2);
        EXPECT_FALSE(entry->phonetics[0].text.isEmpty());
    }
    // The two accents differ where English does.
    const auto tomato = dict->lookup(QStringLiteral("tomato"));
    ASSERT_TRUE(tomato);
    EXPECT_NE(tomato->phonetics[0].text, tomato->phonetics[1].text);

    // An inflected form finds its base form's entry through the lemma.
    EXPECT_EQ(Normalizer::lemma(QStringLiteral("running")), QStringLiteral("run"));
    const DictionaryGate gate(dict);
    const auto went = gate.tryLookup(QStringLiteral("Went"), TranslationLanguage::simplifiedChinese);
    ASSERT_TRUE(went);
    EXPECT_EQ(went->word, QStringLiteral("go"));
    EXPECT_EQ(went->display.selection, QStringLiteral("Went"));
    const auto apples = gate.tryLookup(QStringLiteral("apples"), TranslationLanguage::simplifiedChinese);
    ASSERT_TRUE(apples);
    EXPECT_EQ(apples->word, QStringLiteral("apple"));
    EXPECT_TRUE(apples->text.startsWith(QStringLiteral("apple\n英 /")));
}

// What the card shows first for the words a user selects most: the sense the
// word is commonly used in, under the right part of speech. Rare readings that
// an inverted Chinese–English dictionary puts first ("are" as a unit of area,
// modal verbs as nouns, "should" as a pronoun) must not lead; function words
// and words where no common sense was found get no card, and a model answers.
TEST(ShippedDictionary, CommonWordsLeadWithTheirUsualSense)
{
    const auto dict = shipped();
    ASSERT_TRUE(dict);
    const DictionaryGate gate(dict);
    struct Case {
        const char* selection;
        const char* key; // the entry the card shows; nullptr: no card, a model answers
        const char* label; // part of speech of the first sense
        const char* sense; // a translation the first sense must contain
    };
    const Case cases[] = {
        // Function words have no entry, so a model answers them. Their forms
        // must not reach another word through the lemma either ("does" is not
        // the plural of a doe, "was" not a state's abbreviation).
        // the forms of be, have and do
        { "be", nullptr, nullptr, nullptr },
        { "are", nullptr, nullptr, nullptr },
        { "Are", nullptr, nullptr, nullptr },
        { "is", nullptr, nullptr, nullptr },
        { "was", nullptr, nullptr, nullptr },
        { "were", nullptr, nullptr, nullptr },
        { "been", nullptr, nullptr, nullptr },
        { "being", nullptr, nullptr, nullptr },
        { "have", nullptr, nullptr, nullptr },
        { "has", nullptr, nullptr, nullptr },
        { "had", nullptr, nullptr, nullptr },
        { "do", nullptr, nullptr, nullptr },
        { "does", nullptr, nullptr, nullptr },
        { "did", nullptr, nullptr, nullptr },
        { "done", nullptr, nullptr, nullptr },
        // modal verbs
        { "can", nullptr, nullptr, nullptr },
        { "could", nullptr, nullptr, nullptr },
        { "should", nullptr, nullptr, nullptr },
        { "would", nullptr, nullptr, nullptr },
        { "will", nullptr, nullptr, nullptr },
        { "shall", nullptr, nullptr, nullptr },
        { "may", nullptr, nullptr, nullptr },
        { "might", nullptr, nullptr, nullptr },
        { "must", nullptr, nullptr, nullptr },
        // articles
        { "the", nullptr, nullptr, nullptr },
        { "a", nullptr, nullptr, nullptr },
        { "an", nullptr, nullptr, nullptr },
        // prepositions
        { "of", nullptr, nullptr, nullptr },
        { "to", nullptr, nullptr, nullptr },
        { "in", nullptr, nullptr, nullptr },
        { "on", nullptr, nullptr, nullptr },
        { "for", nullptr, nullptr, nullptr },
        { "with", nullptr, nullptr, nullptr },
        { "at", nullptr, nullptr, nullptr },
        { "by", nullptr, nullptr, nullptr },
        { "from", nullptr, nullptr, nullptr },
        { "about", nullptr, nullptr, nullptr },
        { "into", nullptr, nullptr, nullptr },
        { "like", nullptr, nullptr, nullptr },
        { "than", nullptr, nullptr, nullptr },
        // conjunctions
        { "and", nullptr, nullptr, nullptr },
        { "or", nullptr, nullptr, nullptr },
        { "but", nullptr, nullptr, nullptr },
        { "if", nullptr, nullptr, nullptr },
        { "so", nullptr, nullptr, nullptr },
        { "because", nullptr, nullptr, nullptr },
        // pronouns
        { "it", nullptr, nullptr, nullptr },
        { "they", nullptr, nullptr, nullptr },
        { "he", nullptr, nullptr, nullptr },
        { "she", nullptr, nullptr, nullptr },
        { "we", nullptr, nullptr, nullptr },
        { "you", nullptr, nullptr, nullptr },
        { "I", nullptr, nullptr, nullptr },
        { "me", nullptr, nullptr, nullptr },
        { "this", nullptr, nullptr, nullptr },
        { "that", nullptr, nullptr, nullptr },
        { "what", nullptr, nullptr, nullptr },
        { "who", nullptr, nullptr, nullptr },
        { "there", nullptr, nullptr, nullptr },
        { "its", nullptr, nullptr, nullptr },
        { "us", nullptr, nullptr, nullptr },
        { "hers", nullptr, nullptr, nullptr },
        // determiners and negation
        { "not", nullptr, nullptr, nullptr },
        { "no", nullptr, nullptr, nullptr },
        { "all", nullptr, nullptr, nullptr },
        { "some", nullptr, nullptr, nullptr },
        { "much", nullptr, nullptr, nullptr },
        { "more", nullptr, nullptr, nullptr },
        // common adverbs kept by hand
        { "very", "very", "adv.", "很" },
        { "also", "also", "adv.", "也" },
        { "now", "now", "adv.", "现在" },
        // numbers and common words whose inverted translations led with a rare reading
        { "two", "two", "num.", "二" },
        { "second", "second", "num.", "第二" },
        { "last", "last", "adj.", "最后" },
        { "right", "right", "adj.", "正确" },
        { "little", "little", "adj.", "小" },
        { "minute", "minute", "n.", "分钟" },
        { "state", "state", "n.", "国家" },
        // common words as the converter makes them
        { "time", "time", "n.", "时间" },
        { "people", "people", "n.", "人" },
        { "work", "work", "v.", "工作" },
        { "go", "go", "v.", "去" },
        { "Went", "go", "v.", "去" },
        { "good", "good", "adj.", "好" },
        { "new", "new", "adj.", "新" },
        { "water", "water", "n.", "水" },
        { "white", "white", "adj.", "白" },
        // irregular forms of verbs are answered by their verb, not by a rarer
        // word of the same spelling (a saw, felt, a wheel's spoke)
        { "saw", "see", "v.", "看" },
        { "felt", "feel", "v.", "感" },
        { "found", "find", "v.", "找到" },
        { "spoke", "speak", "v.", "说" },
        // common words whose translations found are all of a rarely used part of
        // speech ("pound" as the verb 砸, "plug" as the verb 塞)
        { "pound", nullptr, nullptr, nullptr },
        { "plug", nullptr, nullptr, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        const auto hit = cardFor(gate, c.selection, c.key);
        if (!hit) {
            continue;
        }
        const OverlayDictEntry::Sense& first = hit->display.senses.front();
        EXPECT_EQ(first.label, QString::fromUtf8(c.label)) << first.text.toStdString();
        EXPECT_TRUE(first.text.contains(QString::fromUtf8(c.sense))) << first.text.toStdString();
    }
}

// A function word or a contraction gets no card, by its own form or by any
// base form the lookup finds for it: "his" is no plural of "hi" (你好), "after"
// no comparative of "aft" (船尾), "let's" no possessive of "let" (任由).
TEST(ShippedDictionary, FunctionWordsAndContractionsReachNoEntry)
{
    const auto dict = shipped();
    ASSERT_TRUE(dict);
    const DictionaryGate gate(dict);
    QStringList selections = { QStringLiteral("don't"), QStringLiteral("can't"), QStringLiteral("won't"),
        QStringLiteral("isn't"), QStringLiteral("we're"), QStringLiteral("I'm"), QStringLiteral("they'll"),
        QStringLiteral("you've"), QStringLiteral("she'd"), QStringLiteral("Let\u2019s"), QStringLiteral("here's") };
    for (const QString& word : listedFunctionWords()) {
        // As written, at the start of a sentence, and with "'s" ("it's", "who's").
        selections << word << word.at(0).toUpper() + word.mid(1) << word + QStringLiteral("\u2019s");
    }
    for (const QString& selection : selections) {
        const auto hit = gate.tryLookup(selection, TranslationLanguage::simplifiedChinese);
        EXPECT_FALSE(hit) << selection.toStdString() << " -> " << hit->text.toStdString();
    }
}

// Words that real use found answered with misleading translations, so that no
// model was asked. An inflected form answers with its base word's entry; a
// contraction, and a word with no translation that is a common Chinese word for
// it, get no card, and a model answers. The card shows the word's common sense,
// and none of the misleading readings.
TEST(ShippedDictionary, AnswersNoMisleadingTranslation)
{
    const auto dict = shipped();
    ASSERT_TRUE(dict);
    const DictionaryGate gate(dict);
    struct Case {
        const char* selection;
        const char* key; // the entry the card shows; nullptr: no card, a model answers
        const char* sense; // a translation the card must show; nullptr: none in particular
        std::vector<const char*> misleading; // translations no sense may hold
    };
    const Case cases[] = {
        { "configured", nullptr, nullptr, { "构成" } },
        { "lead", "lead", "领导", { "婴儿" } },
        { "commits", nullptr, nullptr, { "调拨", "说死" } },
        { "logs", "log", "日志", { "原木" } },
        { "files", "file", "文件", { "案卷", "档", "列" } },
        { "great", "great", nullptr, { "王", "鸿", "宏", "洪", "冯", "鼎鼎" } },
        { "good", "good", "好", { "美", "娥", "标准" } },
        { "don't", nullptr, nullptr, { "休" } },
        { "don\u2019t", nullptr, nullptr, { "休" } },
        { "can't", nullptr, nullptr, { "无可", "不许" } },
        { "cache", "cache", "缓存", { "坚壁" } },
        { "schema", nullptr, nullptr, { "基模" } },
        { "running", "run", "跑", { "营运", "一连" } },
        // an inflected form whose own translations are a narrow reading of it
        { "words", "word", "单词", { "言语", "出言" } },
        { "eyes", "eye", "眼睛", { "眼目", "眼帘" } },
        { "means", "mean", "意味着", { "办法", "管道" } },
        { "contents", "content", "内容", { "目录" } },
        { "services", "service", "服务", {} },
        { "steps", "step", "步骤", { "台阶" } },
        { "papers", "paper", "论文", { "证件" } },
        { "letters", "letter", "信", { "音讯" } },
        { "fields", "field", "领域", { "田园" } },
        // words of everyday computer work
        { "update", "update", "更新", { "转型" } },
        { "updates", "update", "更新", { "转型" } },
        { "folder", "folder", "文件夹", { "卷宗" } },
        { "save", "save", "保存", { "省" } },
        { "delete", "delete", "删除", { "省" } },
        { "Settings", "setting", "设置", {} },
        { "set", "set", "设置", { "创造", "下山", "既定" } },
        { "default", "default", "默认", {} },
        { "status", "status", "状态", { "待遇" } },
        { "program", "program", "程序", {} },
        { "bug", "bug", "程序错误", {} },
        { "key", "key", "钥匙", { "拳头", "钥" } },
        { "page", "page", "页", { "叶" } },
        { "field", "field", "字段", { "平原", "野" } },
        { "branch", "branch", "分支", { "梗", "网点" } },
        { "install", "install", "安装", { "置" } },
        { "remove", "remove", "移除", { "撤" } },
        { "crash", "crash", "崩溃", { "速成" } },
        { "fix", "fix", "修复", { "奠定" } },
        { "display", "display", "显示", { "发挥", "铺" } },
        { "monitor", "monitor", "显示器", { "偷听" } },
        { "screen", "screen", "屏幕", { "掩护" } },
        { "copy", "copy", "复制", { "仿效", "摹" } },
        { "paste", "paste", "粘贴", { "泥" } },
        { "scroll", "scroll", "滚动", {} },
        { "send", "send", "发送", { "差" } },
        { "forward", "forward", "转发", {} },
        { "connect", "connect", "连接", { "系" } },
        { "connection", "connection", "连接", { "瓜葛" } },
        { "link", "link", "链接", { "中介", "联通" } },
        { "share", "share", "分享", { "分", "个股" } },
        { "attach", "attach", "附上", {} },
        { "import", "import", "导入", { "入口" } },
        { "export", "export", "导出", { "外销" } },
        { "output", "output", "输出", { "发电量" } },
        { "setup", "setup", "设置", { "体系" } },
        { "process", "process", "处理", { "经过" } },
        { "thread", "thread", "线程", { "话头" } },
        { "memory", "memory", "内存", {} },
        { "column", "column", "列", { "纵队" } },
        { "class", "class", "类", { "汇" } },
        { "variable", "variable", "变量", { "参差不齐" } },
        { "sort", "sort", "排序", { "路" } },
        { "list", "list", "列表", { "单", "谱" } },
        { "label", "label", "标签", { "冠以", "帽子" } },
        { "note", "note", "笔记", { "声调" } },
        { "comment", "comment", "评论", { "说" } },
        { "review", "review", "审查", { "检讨" } },
        { "feature", "feature", "功能", { "设有" } },
        { "compile", "compile", "编译", {} },
        { "compiler", "compiler", "编译器", {} },
        { "package", "package", "软件包", { "裹" } },
        { "cursor", "cursor", "光标", {} },
        { "shortcut", "shortcut", "快捷方式", { "便道" } },
        { "offline", "offline", "离线的", {} },
        { "device", "device", "设备", { "招", "具" } },
        { "driver", "driver", "驱动程序", {} },
        { "character", "character", "字符", { "性" } },
        { "symbol", "symbol", "符号", { "字" } },
        { "token", "token", "令牌", { "筹" } },
        { "access", "access", "访问", { "门径" } },
        { "role", "role", "角色", { "脚" } },
        { "group", "group", "组", { "大队" } },
        { "priority", "priority", "优先", { "先后", "缓急" } },
        { "progress", "progress", "进展", { "挺进", "眉目" } },
        { "stack", "stack", "栈", {} },
        { "chart", "chart", "图表", { "谱" } },
        { "slide", "slide", "幻灯片", {} },
        { "sign", "sign", "签名", { "志" } },
        { "alert", "alert", "警报", { "乖", "警" } },
        { "photo", "photo", "照片", { "照" } },
        { "custom", "custom", "自定义的", { "风", "习" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        const auto hit = cardFor(gate, c.selection, c.key);
        if (!hit) {
            continue;
        }
        QStringList shown;
        for (const OverlayDictEntry::Sense& sense : hit->display.senses) {
            const QStringList translations = sense.text.split(QStringLiteral("；"));
            for (const char* wrong : c.misleading) {
                EXPECT_FALSE(translations.contains(QString::fromUtf8(wrong))) << sense.text.toStdString();
            }
            shown << translations;
        }
        if (c.sense) {
            EXPECT_TRUE(shown.contains(QString::fromUtf8(c.sense))) << shown.join(u'|').toStdString();
        }
    }
}

// The first translation a card shows for words whose inverted translations
// led with a rare reading ("man" as 汉, "part" as 分, "women" as 闺).
TEST(ShippedDictionary, CommonWordsLeadWithTheirUsualTranslation)
{
    const auto dict = shipped();
    ASSERT_TRUE(dict);
    const struct {
        const char* word;
        const char* first;
    } cases[] = {
        { "man", "男人" },
        { "part", "部分" },
        { "women", "妇女" },
        { "woman", "女人" },
        { "children", "孩子们" },
        { "kind", "种类" },
        { "room", "房间" },
        { "water", "水" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const auto entry = dict->lookup(QString::fromUtf8(c.word));
        ASSERT_TRUE(entry);
        ASSERT_FALSE(entry->senses.isEmpty());
        QString first = entry->senses.front();
        first = first.mid(first.indexOf(u' ') + 1).section(QStringLiteral("；"), 0, 0);
        EXPECT_EQ(first, QString::fromUtf8(c.first)) << entry->senses.join(u'|').toStdString();
    }
}

// Every translation that the inversion makes is written in the 3,500
// characters of everyday use (level one of the table of general standard
// Chinese characters): a reading that needs a rarer character (嚭, 壸 for
// "women", 溍 for "water") is no help on a card. The entries written by hand
// are chosen one by one ("well" as 嗯).
TEST(ShippedDictionary, EveryTranslationIsWrittenInEverydayCharacters)
{
    const auto dict = shipped();
    ASSERT_TRUE(dict);
    QFile table(QStringLiteral(QELT_EVERYDAY_CHARACTERS));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly)) << QELT_EVERYDAY_CHARACTERS;
    QSet<char32_t> everyday;
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().trimmed().split('\t');
        if (fields.size() == 3 && fields[1] == "kTGH" && fields[0].startsWith("U+")) {
            const int position = fields[2].mid(fields[2].indexOf(':') + 1).toInt();
            if (position >= 1 && position <= 3500) {
                everyday.insert(fields[0].mid(2).toUInt(nullptr, 16));
            }
        }
    }
    ASSERT_GE(everyday.size(), 3500);
    QSet<QByteArray> byHand;
    QFile core(QStringLiteral(QELT_DICT_CORE_WORDS));
    ASSERT_TRUE(core.open(QIODevice::ReadOnly));
    while (!core.atEnd()) {
        const QByteArray line = core.readLine();
        if (!line.startsWith('#') && line.contains('\t')) {
            byHand.insert(line.left(line.indexOf('\t')));
        }
    }

    const std::span<const char> bytes = dict->data();
    QStringList rare;
    for (const QByteArray& line : QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 3 || byHand.contains(fields[0])) {
            continue;
        }
        const QString senses = QString::fromUtf8(fields[2]);
        for (const char32_t c : senses.toUcs4()) {
            const bool han
                = (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
            if (han && !everyday.contains(c)) {
                rare << QString::fromUtf8(line.left(line.indexOf('\t'))) + QStringLiteral(": ")
                        + QString::fromUcs4(&c, 1);
                break;
            }
        }
    }
    EXPECT_TRUE(rare.isEmpty()) << rare.size() << " entries, e.g. " << rare.mid(0, 20).join(u' ').toStdString();
}
