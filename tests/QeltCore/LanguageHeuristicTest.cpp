// Language classification of selections and their length buckets.
#include "QeltCore/context/LanguageHeuristic.h"
#include "QeltCore/context/SelectionLanguage.h"

#include <QString>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

QString repeated(const QString& unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

QString fromScalar(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

} // namespace

TEST(LanguageHeuristic, DetectsByShareOfScalars)
{
    struct Case {
        const char* name;
        QString text;
        SelectionLanguage expected;
    };
    const Case cases[] = {
        { "empty", QString(), SelectionLanguage::other },
        { "digits, punctuation, symbols, spaces", QStringLiteral("12 + 34 = 46 ! ¥ € → \t\r\n"),
            SelectionLanguage::other },
        { "Hello 世界: 5 Latin + 2 CJK", QStringLiteral("Hello 世界"), SelectionLanguage::mixed },
        { "Han only", QStringLiteral("你好吗"), SelectionLanguage::zh },
        { "French with precomposed é", QStringLiteral("Café au lait"), SelectionLanguage::en },
        { "German sentence", QStringLiteral("Die Straße ist schön, nicht wahr?"), SelectionLanguage::en },
        { "Japanese kana and kanji", QStringLiteral("これは日本語の文です。"), SelectionLanguage::zh },
        { "Korean Hangul", QStringLiteral("안녕하세요 세계"), SelectionLanguage::zh },
        { "Cyrillic word", QStringLiteral("Привет"), SelectionLanguage::other },
        { "Greek word", QStringLiteral("Καλημέρα"), SelectionLanguage::other },
        { "Cyrillic with minority CJK", QStringLiteral("Привет 世界"), SelectionLanguage::other },
        // 3 of 5 is exactly 0.6: the threshold is not reached.
        { "CJK share exactly 0.6", QStringLiteral("世界人ab").replace(u'a', QChar(0x0416)).replace(u'b', QChar(0x0416)),
            SelectionLanguage::other },
        // 9 of 10 is exactly 0.9.
        { "Latin share exactly 0.9", QStringLiteral("abcdefghi") + QChar(0x0416), SelectionLanguage::other },
        { "Latin share 0.95", QStringLiteral("abcdefghijklmnopqrs") + QChar(0x0416), SelectionLanguage::en },
        // Combining acute after e: 5 counted, 4 Latin, share 0.8.
        { "decomposed café", QStringLiteral("cafe\u0301"), SelectionLanguage::other },
        { "precomposed café", QStringLiteral("caf\u00e9"), SelectionLanguage::en },
        // × and ÷ lie in the Latin range but are symbols, skipped first.
        { "times and divide signs skipped", QStringLiteral("ab\u00d7cd\u00f7"), SelectionLanguage::en },
        // Astral ideographs of extension B count as CJK (walked as scalars, not UTF-16 units).
        { "extension B ideographs", fromScalar(0x20000) + fromScalar(0x2A6DF) + fromScalar(0x20B9F),
            SelectionLanguage::zh },
        // Extension C and later are counted but neither CJK nor Latin.
        { "extension C ideographs", fromScalar(0x2A700) + fromScalar(0x2A701), SelectionLanguage::other },
        { "extension C beside Latin", QStringLiteral("ab") + fromScalar(0x2A700), SelectionLanguage::other },
        { "emoji sequence only", QStringLiteral("👨‍👩‍👧👍🏽"), SelectionLanguage::other },
        { "lone surrogates", QString(QChar(0xDC00)) + QChar(0xD800) + QStringLiteral(" ") + QChar(0xDFFF),
            SelectionLanguage::other },
        { "lone surrogate beside Han", QStringLiteral("中文") + QChar(0xD83D), SelectionLanguage::zh },
        { "NEL and separators skipped", QStringLiteral("abc\u0085\u2028\u2029\u3000def"), SelectionLanguage::en },
        { "full-width punctuation skipped", QStringLiteral("你好，世界！「测试」"), SelectionLanguage::zh },
        { "digits in another script skipped", QStringLiteral("abc٣٤٥"), SelectionLanguage::en },
        { "compatibility ideographs", QStringLiteral("\uF900\uFA00"), SelectionLanguage::zh },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LanguageHeuristic::detect(c.text), c.expected);
    }
}

TEST(LanguageHeuristic, CharacterClassRanges)
{
    struct Case {
        char32_t scalar;
        bool cjk;
        bool latin;
    };
    const Case cases[] = {
        { U'A', false, true },
        { U'z', false, true },
        { 0x40, false, false },
        { 0x5B, false, false },
        { 0xBF, false, false },
        { 0xC0, false, true },
        { 0x17F, false, true },
        { 0x180, false, false },
        { 0xD7, false, true },
        { 0x303F, false, false },
        { 0x3040, true, false },
        { 0x30FF, true, false },
        { 0x3100, false, false },
        { 0x3400, true, false },
        { 0x4DBF, true, false },
        { 0x4DC0, false, false },
        { 0x4E00, true, false },
        { 0x9FFF, true, false },
        { 0xA000, false, false },
        { 0xAC00, true, false },
        { 0xD7AF, true, false },
        { 0xD7B0, false, false },
        { 0xF8FF, false, false },
        { 0xF900, true, false },
        { 0xFAFF, true, false },
        { 0xFB00, false, false },
        { 0x1FFFF, false, false },
        { 0x20000, true, false },
        { 0x2A6DF, true, false },
        { 0x2A6E0, false, false },
        { 0x2A700, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.scalar, 16).toStdString());
        EXPECT_EQ(LanguageHeuristic::isCJK(c.scalar), c.cjk);
        EXPECT_EQ(LanguageHeuristic::isLatin(c.scalar), c.latin);
    }
    EXPECT_DOUBLE_EQ(LanguageHeuristic::cjkThreshold, 0.6);
    EXPECT_DOUBLE_EQ(LanguageHeuristic::latinThreshold, 0.9);
}

TEST(LanguageHeuristic, LengthBucketsCountCharactersNotUtf16Units)
{
    struct Case {
        int characters;
        const char* bucket;
    };
    const Case cases[] = {
        { 0, "xs" },
        { 19, "xs" },
        { 20, "s" },
        { 79, "s" },
        { 80, "m" },
        { 199, "m" },
        { 200, "l" },
        { 799, "l" },
        { 800, "xl" },
        { 5000, "xl" },
    };
    const QString family = QStringLiteral("👨‍👩‍👧‍👦"); // 7 scalars, 11 UTF-16 units, one character
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characters);
        EXPECT_EQ(LanguageHeuristic::lengthBucket(repeated(QStringLiteral("a"), c.characters)),
            QString::fromLatin1(c.bucket));
        EXPECT_EQ(LanguageHeuristic::lengthBucket(repeated(family, c.characters)), QString::fromLatin1(c.bucket));
    }
    // 19 characters but 21 UTF-16 units: still "xs".
    EXPECT_EQ(LanguageHeuristic::lengthBucket(repeated(QStringLiteral("a"), 18) + family), QStringLiteral("xs"));
    // CR LF is one character: 10 pairs are 10 characters.
    EXPECT_EQ(LanguageHeuristic::lengthBucket(repeated(QStringLiteral("\r\n"), 10) + repeated(QStringLiteral("a"), 9)),
        QStringLiteral("xs"));
}

TEST(LanguageHeuristic, LargeAndMalformedInput)
{
    const QString megabyte = repeated(QStringLiteral("中文 English 😀\u0301") + QChar(0xD800), 70000);
    EXPECT_GT(megabyte.size(), 1'000'000);
    EXPECT_EQ(LanguageHeuristic::detect(megabyte), SelectionLanguage::mixed);
    EXPECT_EQ(LanguageHeuristic::lengthBucket(megabyte), QStringLiteral("xl"));
    EXPECT_EQ(LanguageHeuristic::detect(QStringLiteral("   \t\n  ")), SelectionLanguage::other);
    EXPECT_EQ(LanguageHeuristic::lengthBucket(QStringLiteral("   ")), QStringLiteral("xs"));
}

TEST(SelectionLanguage, RawValuesRoundTripExactly)
{
    const std::pair<SelectionLanguage, const char*> cases[] = {
        { SelectionLanguage::zh, "zh" },
        { SelectionLanguage::en, "en" },
        { SelectionLanguage::mixed, "mixed" },
        { SelectionLanguage::other, "other" },
    };
    for (const auto& [language, raw] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(rawValue(language), QString::fromLatin1(raw));
        EXPECT_EQ(selectionLanguageFromRawValue(QString::fromLatin1(raw)), language);
    }
    for (const char* bad : { "ZH", "En", " zh", "zh ", "", "chinese" }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(selectionLanguageFromRawValue(QString::fromLatin1(bad)), std::nullopt);
    }
}
