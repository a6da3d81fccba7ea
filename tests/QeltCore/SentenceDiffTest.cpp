// Splitting sentences and comparing two versions of a text sentence by sentence.
#include "QeltCore/text/SentenceDiff.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(PunctuationSentenceTokenizer, Sentences)
{
    struct Case {
        const char* name;
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        { "white space only", S(" \n\t\r\n\u3000"), {} },
        { "empty", QString(), {} },
        { "no terminator: one trimmed sentence", S("  hello world \n"), { S("hello world") } },
        { "terminators stay with their sentence", S("One. Two! Three? 四。五！六？七；eight; nine…"),
            { S("One."), S("Two!"), S("Three?"), S("四。"), S("五！"), S("六？"), S("七；"), S("eight;"),
                S("nine…") } },
        { "consecutive terminators", S("Wait... go"), { S("Wait."), S("."), S("."), S("go") } },
        { "decimal point splits", S("pi is 3.14"), { S("pi is 3."), S("14") } },
        { "line feed ends a sentence", S("first\nsecond"), { S("first"), S("second") } },
        // CR LF is one character, and not the line feed.
        { "CR LF does not split", S("first\r\nsecond"), { S("first\r\nsecond") } },
        { "full stop with combining mark is no terminator", S("a.\u0301b"), { S("a.\u0301b") } },
        { "emoji kept whole", S("好👍🏽。再见"), { S("好👍🏽。"), S("再见") } },
    };
    const PunctuationSentenceTokenizer tokenizer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokenizer.sentences(c.text), c.expected);
    }
}

TEST(SentenceDiff, BigramsAndSimilarity)
{
    EXPECT_EQ(SentenceDiff::bigrams(S("A b\tC")), (QStringList { S("ab"), S("bc") }));
    EXPECT_EQ(SentenceDiff::bigrams(S(" x ")), QStringList { S("x") });
    EXPECT_EQ(SentenceDiff::bigrams(S(" \n ")), QStringList {});
    EXPECT_EQ(SentenceDiff::bigrams(S("aaa")), (QStringList { S("aa"), S("aa") }));
    EXPECT_EQ(SentenceDiff::bigrams(S("👍🏽好")), QStringList { S("👍🏽好") });

    struct Case {
        const char* name;
        QString a;
        QString b;
        double expected;
    };
    const Case cases[] = {
        { "one character with itself", S("x"), S("x"), 1.0 },
        { "two different single characters", S("x"), S("y"), 0.0 },
        { "differ only in case", S("Hello World"), S("hello world"), 1.0 },
        { "differ only in white space", S("hello world"), S("hel lo\nworld"), 1.0 },
        { "either empty", S(""), S("a"), 0.0 },
        { "both empty are identical", S(""), S(""), 1.0 },
        { "white space only", S("  "), S(" \t"), 0.0 },
        { "canonically equivalent", S("caf\u00E9"), S("cafe\u0301"), 1.0 },
        { "repeated bigrams matched once each", S("aaa"), S("aa"), 2.0 * 1 / 3 },
        { "night and nacht", S("night"), S("nacht"), 0.25 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(SentenceDiff::similarity(c.a, c.b), c.expected);
    }
}

TEST(SentenceDiff, Align)
{
    using C = SentenceChange;
    const QString b1 = S("The cat sat on the mat.");
    const QString b2 = S("Dogs bark loudly at night.");
    const QString b2edit = S("Dogs bark loudly at midnight.");
    const QString a1 = S("Completely unrelated words here.");
    struct Case {
        const char* name;
        QStringList before;
        QStringList after;
        std::vector<C> expected;
    };
    const Case cases[] = {
        { "empty first list", {}, { b1, b2 }, { C::inserted(b1), C::inserted(b2) } },
        { "empty second list", { b1, b2 }, {}, { C::deleted(b1), C::deleted(b2) } },
        { "both empty", {}, {}, {} },
        { "deleted first sentence", { b1, b2 }, { b2 }, { C::deleted(b1), C::unchanged(b2) } },
        { "inserted first sentence", { b2 }, { a1, b2 }, { C::inserted(a1), C::unchanged(b2) } },
        { "similar sentence modified", { b1, b2 }, { b1, b2edit }, { C::unchanged(b1), C::modified(b2, b2edit) } },
        { "dissimilar pair with no better match", { b1 }, { a1 }, { C::modified(b1, a1) } },
        { "dissimilar pairs in the middle", { b1, b2 }, { a1, S("Zebras run.") },
            { C::modified(b1, a1), C::modified(b2, S("Zebras run.")) } },
        { "tie between insert and delete inserts", { a1, b2, b1 }, { b1, b2edit },
            { C::deleted(a1), C::inserted(b1), C::modified(b2, b2edit), C::deleted(b1) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SentenceDiff::align(c.before, c.after), c.expected);
    }
}

TEST(SentenceDiff, ComputeAndChanges)
{
    const PunctuationSentenceTokenizer tokenizer;
    const auto changes
        = SentenceDiff::compute(S("Hello there. I like tea."), S("Hello there. I like green tea."), tokenizer);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], SentenceChange::unchanged(S("Hello there.")));
    EXPECT_FALSE(changes[0].isChange());
    EXPECT_EQ(changes[1], SentenceChange::modified(S("I like tea."), S("I like green tea.")));
    EXPECT_TRUE(changes[1].isChange());
    EXPECT_TRUE(SentenceChange::inserted(S("x")).isChange());
    EXPECT_TRUE(SentenceChange::deleted(S("x")).isChange());
    EXPECT_NE(SentenceChange::inserted(S("x")), SentenceChange::deleted(S("x")));

    const QString big = S("句子一。Sentence two! ").repeated(20'000) + QChar(0xD800);
    const auto sentences = tokenizer.sentences(big);
    EXPECT_EQ(sentences.size(), 40'001);
    const QString part = big.left(20'000);
    EXPECT_GT(SentenceDiff::similarity(part, part + S("x")), 0.99);
}
