// Joining broken lines back into paragraphs.
#include "QeltCore/text/TextReflow.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(TextReflow, JoinLines)
{
    struct Case {
        const char* name;
        QStringList lines;
        QString expected;
    };
    const Case cases[] = {
        { "one English sentence", { QStringLiteral("This is a"), QStringLiteral("sentence.") },
            QStringLiteral("This is a sentence.") },
        { "break after a full stop", { QStringLiteral("One."), QStringLiteral("Two") }, QStringLiteral("One.\nTwo") },
        { "break after a full-width colon", { QStringLiteral("如下："), QStringLiteral("内容") },
            QStringLiteral("如下：\n内容") },
        { "break after an ellipsis", { QStringLiteral("wait…"), QStringLiteral("go") }, QStringLiteral("wait…\ngo") },
        { "hyphen-split word joined", { QStringLiteral("recog-"), QStringLiteral("nised text") },
            QStringLiteral("recognised text") },
        { "digit before the hyphen keeps it", { QStringLiteral("COVID-19 and 3-"), QStringLiteral("4 days") },
            QStringLiteral("COVID-19 and 3- 4 days") },
        { "digit after the hyphen keeps it", { QStringLiteral("page-"), QStringLiteral("2") },
            QStringLiteral("page- 2") },
        { "soft hyphen removed", { QStringLiteral("hy\u00ADphen\u00AD"), QStringLiteral("ation") },
            QStringLiteral("hy\u00ADphenation") },
        { "hyphen after a single letter", { QStringLiteral("a-"), QStringLiteral("b") }, QStringLiteral("ab") },
        { "a lone hyphen stays", { QStringLiteral("-"), QStringLiteral("b") }, QStringLiteral("- b") },
        // The letter before the hyphen is one character made of two scalars.
        { "decomposed letter before the hyphen", { QStringLiteral("cafe\u0301-"), QStringLiteral("ter") },
            QStringLiteral("cafe\u0301ter") },
        { "Chinese lines join with nothing", { QStringLiteral("这是一个"), QStringLiteral("句子") },
            QStringLiteral("这是一个句子") },
        { "Chinese then English", { QStringLiteral("中文"), QStringLiteral("English") },
            QStringLiteral("中文 English") },
        { "English then Chinese", { QStringLiteral("English"), QStringLiteral("中文") },
            QStringLiteral("English 中文") },
        { "kana and Hangul join with nothing", { QStringLiteral("ひらがな"), QStringLiteral("한국어") },
            QStringLiteral("ひらがな한국어") },
        { "ideographs beyond the listed ranges get a blank", { QStringLiteral("中"), QStringLiteral("𠀀") },
            QStringLiteral("中 𠀀") },
        { "emoji at the end is no East Asian character", { QStringLiteral("好👍🏽"), QStringLiteral("中") },
            QStringLiteral("好👍🏽 中") },
        { "bullet starts an item", { QStringLiteral("Items"), QStringLiteral("• one"), QStringLiteral("• two") },
            QStringLiteral("Items\n• one\n• two") },
        { "hyphen and blank starts an item", { QStringLiteral("List"), QStringLiteral("- a") },
            QStringLiteral("List\n- a") },
        { "hyphen before a letter is no item", { QStringLiteral("well"), QStringLiteral("-known") },
            QStringLiteral("well -known") },
        { "numbered item", { QStringLiteral("Steps"), QStringLiteral("12) go") }, QStringLiteral("Steps\n12) go") },
        { "decimal number is no item", { QStringLiteral("about"), QStringLiteral("1.5 times") },
            QStringLiteral("about 1.5 times") },
        { "four digits are no item", { QStringLiteral("in"), QStringLiteral("2024. was") },
            QStringLiteral("in 2024. was") },
        { "Han numeral item", { QStringLiteral("目录"), QStringLiteral("一、 总则") },
            QStringLiteral("目录\n一、 总则") },
        { "full-width digit item", { QStringLiteral("a"), QStringLiteral("１． b") }, QStringLiteral("a\n１． b") },
        { "item needs white space after the terminator", { QStringLiteral("目录"), QStringLiteral("一、总则") },
            QStringLiteral("目录一、总则") },
        { "blank lines skipped, no paragraph",
            { QStringLiteral("a"), QStringLiteral("  "), QString(), QStringLiteral("b") }, QStringLiteral("a b") },
        { "horizontal white space trimmed, ideographic space too",
            { QStringLiteral("\t a \u3000"), QStringLiteral("\u3000b\t") }, QStringLiteral("a b") },
        { "every line blank", { QStringLiteral(" "), QStringLiteral("\t") }, QString() },
        { "no lines", {}, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextReflow::join(c.lines), c.expected);
    }
}

TEST(TextReflow, JoinText)
{
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        { "lines of one paragraph", QStringLiteral("a\nb\n\nc\nd"), QStringLiteral("a b\n\nc d") },
        { "CR LF like LF", QStringLiteral("a\r\nb\r\n\r\nc\r\nd"), QStringLiteral("a b\n\nc d") },
        { "lone CR like LF", QStringLiteral("a\rb"), QStringLiteral("a b") },
        { "three line feeds are one paragraph break", QStringLiteral("a\n\n\nb"), QStringLiteral("a\n\nb") },
        { "four line feeds leave an empty paragraph, dropped", QStringLiteral("a\n\n\n\nb"), QStringLiteral("a\n\nb") },
        { "blank paragraphs at both ends disappear", QStringLiteral("\n\n \n\na\n\n  \n\n"), QStringLiteral("a") },
        { "list kept inside a paragraph", QStringLiteral("Do this:\n1. one\n2. two"),
            QStringLiteral("Do this:\n1. one\n2. two") },
        { "empty", QString(), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextReflow::join(QStringView(c.text)), c.expected);
    }
}

TEST(TextReflow, CharacterTests)
{
    EXPECT_TRUE(TextReflow::isCJK(QStringLiteral("中")));
    EXPECT_TRUE(TextReflow::isCJK(QStringLiteral("カ")));
    EXPECT_TRUE(TextReflow::isCJK(QStringLiteral("가")));
    EXPECT_FALSE(TextReflow::isCJK(QStringLiteral("。")));
    EXPECT_FALSE(TextReflow::isCJK(QString()));
    EXPECT_TRUE(TextReflow::isWesternLetter(QStringLiteral("é")));
    EXPECT_TRUE(TextReflow::isWesternLetter(QStringLiteral("Ж")));
    EXPECT_TRUE(TextReflow::isWesternLetter(QStringLiteral("λ")));
    EXPECT_FALSE(TextReflow::isWesternLetter(QStringLiteral("中")));
    EXPECT_FALSE(TextReflow::isWesternLetter(QStringLiteral("1")));
    EXPECT_TRUE(TextReflow::startsNewListItem(QStringLiteral("٣) x"))); // Arabic-Indic digit
    EXPECT_TRUE(TextReflow::startsNewListItem(QStringLiteral("十二、 x"))); // Han numerals
    EXPECT_FALSE(TextReflow::startsNewListItem(QStringLiteral("•")));
    EXPECT_FALSE(TextReflow::startsNewListItem(QStringLiteral("1.")));
}

TEST(TextReflow, BadInputNeverBreaksIt)
{
    const QString lone = QString(QChar(0xD800));
    EXPECT_EQ(TextReflow::join(QStringList { lone, QString(QChar(0xDC00)) }), lone + u' ' + QChar(0xDC00));
    EXPECT_EQ(TextReflow::join(QStringList { QStringLiteral("a-"), lone }), QStringLiteral("a- ") + lone);

    const QString big = QStringLiteral("mixed 中文 text👨‍👩‍👧 with hy-\n").repeated(30'000);
    const QString joined = TextReflow::join(QStringView(big));
    EXPECT_FALSE(joined.contains(u'\n'));
    EXPECT_TRUE(joined.contains(QStringLiteral("hymixed")));

    const QString oneLine = QStringLiteral("x").repeated(1'000'000);
    EXPECT_EQ(TextReflow::join(QStringView(oneLine)), oneLine);
    EXPECT_EQ(TextReflow::join(QStringView(QStringLiteral("\n").repeated(100'000))), QString());
}
