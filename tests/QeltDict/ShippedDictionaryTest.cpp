// The dictionary that the build makes from packages: big enough, in order,
// every line well formed, and the words a user selects most found.
#include "QeltDict/DictFile.h"
#include "QeltDict/DictionaryGate.h"
#include "QeltDict/Normalizer.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>

using namespace qelt;

namespace
{

std::shared_ptr<const DictFile> shipped()
{
    const std::shared_ptr<const DictFile> dict = DictFile::bundled();
    EXPECT_TRUE(dict) << "defs.bin was not built: run scripts/bootstrap, then build again";
    return dict;
}

} // namespace

TEST(ShippedDictionary, IsFoundAndWellFormed)
{
    const auto dict = shipped();
    ASSERT_TRUE(dict);
    const std::span<const char> bytes = dict->data();
    EXPECT_GT(bytes.size(), 1000u * 1000u);
    ASSERT_EQ(bytes.back(), '\n');

    std::size_t lines = 0;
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
        ASSERT_FALSE(entry->senses.isEmpty()) << entry->word.toStdString();
        // Headwords are the lower-case single words the normaliser produces.
        ASSERT_EQ(Normalizer::normalize(entry->word).value_or(Normalizer::Normalized {}).word, entry->word);
        if (entry->phonetics.size() == 2 && entry->phonetics[0].region == QStringLiteral("uk")
            && entry->phonetics[1].region == QStringLiteral("us")) {
            ++withBothAccents;
        }
        previousKey = key;
        ++lines;
        from = static_cast<std::size_t>(end - bytes.data()) + 1;
    }
    EXPECT_GE(lines, 20000u);
    EXPECT_GE(withBothAccents, lines * 99 / 100);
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
// modal verbs as nouns, "should" as a pronoun) must not lead; where no common
// sense was found the word is left to the model.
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
        // be, have, do and their forms
        { "be", "be", "v.", "是" },
        { "are", "are", "v.", "是" },
        { "Are", "are", "v.", "是" },
        { "is", "is", "v.", "是" },
        { "was", "was", "v.", "是" },
        { "were", "were", "v.", "是" },
        { "been", "been", "v.", "是" },
        { "have", "have", "v.", "有" },
        { "has", "has", "v.", "有" },
        { "had", "had", "v.", "有" },
        { "do", "do", "v.", "做" },
        { "does", "does", "v.", "做" },
        { "did", "did", "v.", "做" },
        // modal verbs
        { "can", "can", "aux.", "能" },
        { "could", "could", "aux.", "能" },
        { "should", "should", "aux.", "应该" },
        { "would", "would", "aux.", "会" },
        { "will", "will", "aux.", "将" },
        { "shall", "shall", "aux.", "将" },
        { "may", "may", "aux.", "可以" },
        { "might", "might", "aux.", "可能" },
        { "must", "must", "aux.", "必须" },
        // articles, prepositions, conjunctions
        { "the", "the", "art.", "这" },
        { "a", "a", "art.", "一" },
        { "an", "an", "art.", "一" },
        { "of", "of", "prep.", "的" },
        { "to", "to", "prep.", "到" },
        { "in", "in", "prep.", "在" },
        { "on", "on", "prep.", "在" },
        { "for", "for", "prep.", "为" },
        { "with", "with", "prep.", "和" },
        { "at", "at", "prep.", "在" },
        { "by", "by", "prep.", "被" },
        { "from", "from", "prep.", "从" },
        { "about", "about", "prep.", "关于" },
        { "into", "into", "prep.", "进入" },
        { "and", "and", "conj.", "和" },
        { "or", "or", "conj.", "或" },
        { "but", "but", "conj.", "但是" },
        { "if", "if", "conj.", "如果" },
        { "so", "so", "adv.", "如此" },
        { "because", "because", "conj.", "因为" },
        { "than", "than", "conj.", "比" },
        // pronouns and determiners
        { "it", "it", "pron.", "它" },
        { "they", "they", "pron.", "他们" },
        { "he", "he", "pron.", "他" },
        { "she", "she", "pron.", "她" },
        { "we", "we", "pron.", "我们" },
        { "you", "you", "pron.", "你" },
        { "I", "i", "pron.", "我" },
        { "me", "me", "pron.", "我" },
        { "this", "this", "pron.", "这" },
        { "that", "that", "pron.", "那" },
        { "what", "what", "pron.", "什么" },
        { "who", "who", "pron.", "谁" },
        { "not", "not", "adv.", "不" },
        { "very", "very", "adv.", "很" },
        { "all", "all", "adj.", "所有" },
        { "some", "some", "adj.", "一些" },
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
        const auto hit = gate.tryLookup(QString::fromUtf8(c.selection), TranslationLanguage::simplifiedChinese);
        if (!c.key) {
            EXPECT_FALSE(hit) << hit->text.toStdString();
            continue;
        }
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->word, QString::fromUtf8(c.key));
        ASSERT_FALSE(hit->display.senses.isEmpty());
        const OverlayDictEntry::Sense& first = hit->display.senses.front();
        EXPECT_EQ(first.label, QString::fromUtf8(c.label)) << first.text.toStdString();
        EXPECT_TRUE(first.text.contains(QString::fromUtf8(c.sense))) << first.text.toStdString();
    }
}
