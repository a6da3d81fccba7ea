// When a selection is answered from the dictionary, and the text and card it gets.
#include "QeltDict/DictionaryGate.h"

#include "QeltCore/Strings.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

DictionaryGate fixtureGate()
{
    auto opened = DictFile::open(QStringLiteral(QELT_TEST_DATA_DIR "/fixture-defs.bin"), 4096);
    EXPECT_TRUE(opened.has_value());
    return DictionaryGate(opened ? *opened : nullptr);
}

OverlayDictEntry::Sense S(std::optional<QString> label, QString text)
{
    return { std::move(label), std::move(text) };
}

OverlayDictEntry::Phonetic P(std::optional<QString> region, QString text)
{
    return { std::move(region), std::move(text) };
}

} // namespace

TEST(DictionaryGate, AnswersOnlyForChineseTargets)
{
    const DictionaryGate gate = fixtureGate();
    ASSERT_TRUE(gate.isAvailable());
    for (TranslationLanguage target : allTranslationLanguages()) {
        SCOPED_TRACE(rawValue(target).toStdString());
        EXPECT_EQ(gate.tryLookup(QStringLiteral("apple"), target).has_value(), usesHanScript(target));
    }
    // No file: nothing, for any text.
    EXPECT_FALSE(DictionaryGate().isAvailable());
    EXPECT_FALSE(DictionaryGate().tryLookup(QStringLiteral("apple"), TranslationLanguage::simplifiedChinese));
}

TEST(DictionaryGate, PossessiveSelectionShowsTheHeadword)
{
    const auto hit = fixtureGate().tryLookup(QStringLiteral(" Apple's\n"), TranslationLanguage::simplifiedChinese);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->word, QStringLiteral("apple"));
    EXPECT_EQ(hit->text, QStringLiteral("apple\n英 /ˈæpl/ · 美 /ˈæpəl/\nn. 苹果"));
    EXPECT_EQ(hit->display.word, QStringLiteral("apple"));
    EXPECT_EQ(hit->display.selection, QStringLiteral("Apple's"));
    EXPECT_EQ(hit->display.phonetics,
        (QList<OverlayDictEntry::Phonetic> {
            P(QStringLiteral("uk"), QStringLiteral("/ˈæpl/")), P(QStringLiteral("us"), QStringLiteral("/ˈæpəl/")) }));
    EXPECT_EQ(hit->display.senses, QList<OverlayDictEntry::Sense> { S(QStringLiteral("n."), QStringLiteral("苹果")) });
    EXPECT_EQ(hit->entry.word, QStringLiteral("apple"));
}

TEST(DictionaryGate, SameWordHasNoHeadwordLineAndNoSelection)
{
    const auto hit = fixtureGate().tryLookup(QStringLiteral("Apple"), TranslationLanguage::traditionalChinese);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->text, QStringLiteral("英 /ˈæpl/ · 美 /ˈæpəl/\nn. 苹果"));
    EXPECT_FALSE(hit->display.selection.has_value());
}

TEST(DictionaryGate, DeclinesWhatIsNotOneKnownWordWithSenses)
{
    const DictionaryGate gate = fixtureGate();
    const char* texts[] = { "blank", // entry without senses
        "notab", // key without an entry
        "broken", // invalid UTF-8
        "apple pie", "zzz", "", "。", "3d" };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(gate.tryLookup(QString::fromUtf8(text), TranslationLanguage::simplifiedChinese));
    }
}

TEST(DictionaryGate, PhoneticsShownAsTheCardNeedsThem)
{
    const DictionaryGate gate = fixtureGate();
    struct Case {
        const char* word;
        QList<OverlayDictEntry::Phonetic> phonetics;
        std::optional<QString> line;
    };
    const Case cases[] = {
        // A regional item hides the unlabelled one.
        { "cat", { P(QStringLiteral("uk"), QStringLiteral("/kæt/")) }, QStringLiteral("英 /kæt/") },
        // Only unlabelled items: all shown, in file order, without labels.
        { "dog", { P(std::nullopt, QStringLiteral("/dɒɡ/")), P(std::nullopt, QStringLiteral("/dɔɡ/")) },
            QStringLiteral("/dɒɡ/ · /dɔɡ/") },
        // Already bracketed or slashed: unchanged.
        { "go", { P(QStringLiteral("uk"), QStringLiteral("[ɡəʊ]")), P(QStringLiteral("us"), QStringLiteral("/ɡoʊ/")) },
            QStringLiteral("英 [ɡəʊ] · 美 /ɡoʊ/") },
        // Look-alike letters repaired; an item left empty is dropped.
        { "oddphon",
            { P(QStringLiteral("uk"), QStringLiteral("/ˈɛpl/")), P(QStringLiteral("us"), QStringLiteral("/ə/")) },
            QStringLiteral("英 /ˈɛpl/ · 美 /ə/") },
        // Private-use characters dropped: one item vanishes, one loses a character.
        { "privateuse", { P(QStringLiteral("us"), QStringLiteral("/ab/")) }, QStringLiteral("美 /ab/") },
        // A region other than uk and us is shown without a label.
        { "école", { P(QStringLiteral("fr"), QStringLiteral("/ekɔl/")) }, QStringLiteral("/ekɔl/") },
        // Nothing usable: no phonetic line.
        { "bare", {}, std::nullopt },
        { "nolabel", {}, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const auto entry = gate.file->lookup(QString::fromUtf8(c.word));
        ASSERT_TRUE(entry);
        EXPECT_EQ(DictionaryGate::displayPhonetics(entry->phonetics), c.phonetics);
        EXPECT_EQ(DictionaryGate::phoneticLine(entry->phonetics), c.line);
    }
    // The text of a hit without phonetics goes straight to the senses.
    const auto bare = gate.tryLookup(QStringLiteral("bare"), TranslationLanguage::simplifiedChinese);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->text, QStringLiteral("adj. 赤裸的"));
}

TEST(DictionaryGate, RepairsTranscriptions)
{
    EXPECT_EQ(DictionaryGate::repaired(QStringLiteral("\u02CAb\u03B5d")), QStringLiteral("\u02C8b\u025Bd"));
    EXPECT_EQ(DictionaryGate::repaired(QStringLiteral("\u0454\u04D9")), QStringLiteral("\u025B\u0259"));
    EXPECT_EQ(DictionaryGate::repaired(QStringLiteral("a\uE000\uF8FFb\uF900")), QStringLiteral("ab\uF900"));
    EXPECT_EQ(DictionaryGate::repaired(QStringLiteral("ˈæpl")), QStringLiteral("ˈæpl"));
}

TEST(DictionaryGate, SplitsSenseLabels)
{
    struct Case {
        QString sense;
        OverlayDictEntry::Sense expected;
    };
    const Case cases[] = {
        { QStringLiteral("n. 苹果"), S(QStringLiteral("n."), QStringLiteral("苹果")) },
        { QStringLiteral("vt.&vi. 运行"), S(QStringLiteral("vt.&vi."), QStringLiteral("运行")) },
        { QStringLiteral("adj. adv. 很"), S(QStringLiteral("adj. adv."), QStringLiteral("很")) },
        { QStringLiteral("adj.  adv.  很"), S(QStringLiteral("adj. adv."), QStringLiteral("很")) },
        { QStringLiteral("[医] 内服"), S(QStringLiteral("[医]"), QStringLiteral("内服")) },
        { QStringLiteral("[很长很长很长的标签] 内容"), S(std::nullopt, QStringLiteral("[很长很长很长的标签] 内容")) },
        { QStringLiteral("[医]"), S(std::nullopt, QStringLiteral("[医]")) },
        { QStringLiteral("[no close n. x"), S(std::nullopt, QStringLiteral("[no close n. x")) },
        { QStringLiteral("[n.] "), S(std::nullopt, QStringLiteral("[n.]")) },
        { QStringLiteral("n."), S(std::nullopt, QStringLiteral("n.")) },
        { QStringLiteral("Adj. 好"), S(std::nullopt, QStringLiteral("Adj. 好")) },
        { QStringLiteral("abcdefghijkl. 长"), S(std::nullopt, QStringLiteral("abcdefghijkl. 长")) },
        { QStringLiteral("abcdefghijk. 长"), S(QStringLiteral("abcdefghijk."), QStringLiteral("长")) },
        { QStringLiteral("  v. 奔跑  "), S(QStringLiteral("v."), QStringLiteral("奔跑")) },
        { QStringLiteral("苹果"), S(std::nullopt, QStringLiteral("苹果")) },
        { QString(), S(std::nullopt, QString()) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sense.toStdString());
        EXPECT_EQ(DictionaryGate::parsedSense(c.sense), c.expected);
    }
    // The card parses every sense; the plain text keeps them whole.
    const auto hit = fixtureGate().tryLookup(QStringLiteral("weird"), TranslationLanguage::simplifiedChinese);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->display.senses.size(), 8);
    EXPECT_TRUE(hit->text.endsWith(QStringLiteral("\nabcdefghijkl. 长\nn.")));
}

TEST(DictionaryGate, ServiceLabelNamesTheData)
{
    strings::removeTranslations();
    EXPECT_EQ(DictionaryGate::Hit::service(), QStringLiteral("词典 \u00B7 CC-CEDICT"));
}

TEST(DictionaryGate, LabelsFollowTheInterfaceLanguage)
{
    ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
    const auto hit = fixtureGate().tryLookup(QStringLiteral("apple"), TranslationLanguage::simplifiedChinese);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->text, QStringLiteral("UK /ˈæpl/ · US /ˈæpəl/\nn. 苹果"));
    EXPECT_EQ(DictionaryGate::Hit::service(), QStringLiteral("Dictionary · CC-CEDICT"));
    strings::removeTranslations();
    EXPECT_EQ(
        DictionaryGate::phoneticLine({ { QStringLiteral("uk"), QStringLiteral("a") } }), QStringLiteral("英 /a/"));
}
