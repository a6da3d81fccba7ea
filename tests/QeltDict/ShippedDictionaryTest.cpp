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
