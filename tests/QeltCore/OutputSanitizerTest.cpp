// Cleaning model answers: fences, leading labels and wrapping quotes.
#include "QeltCore/text/OutputSanitizer.h"

#include <gtest/gtest.h>

using namespace qelt;
using OutputSanitizer::Mode;

namespace
{

struct Case {
    const char* name;
    QString text;
    QString expected;
};

void runCases(const std::vector<Case>& cases, Mode mode)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutputSanitizer::clean(c.text, mode), c.expected);
    }
}

} // namespace

TEST(OutputSanitizer, RawModeOnlyTrims)
{
    runCases(
        {
            { "fence kept", QStringLiteral("\n```json\n{}\n```\n "), QStringLiteral("```json\n{}\n```") },
            { "label kept", QStringLiteral("结果：你好"), QStringLiteral("结果：你好") },
            { "quotes kept", QStringLiteral("  \u201C你好\u201D\u3000"), QStringLiteral("\u201C你好\u201D") },
            { "CR LF and paragraph separator trimmed", QStringLiteral("\r\n\u2029a b\t\r\n"), QStringLiteral("a b") },
            { "blank only", QStringLiteral(" \t\r\n\u3000\u0085"), QString() },
            { "empty", QString(), QString() },
            // Trimming takes whole characters only.
            { "blank carrying a combining mark stays", QStringLiteral(" \u0301abc "), QStringLiteral(" \u0301abc") },
            { "tab before a combining mark goes", QStringLiteral("\t\u0301x"), QStringLiteral("\u0301x") },
            { "blank taken by a prepended mark stays", QStringLiteral("x\u0600 "), QStringLiteral("x\u0600 ") },
            { "lone surrogates are no white space", QString(QChar(0xDC00)) + QStringLiteral(" a ") + QChar(0xD800),
                QString(QChar(0xDC00)) + QStringLiteral(" a ") + QChar(0xD800) },
        },
        Mode::raw);
}

TEST(OutputSanitizer, CodeFence)
{
    runCases(
        {
            { "language named on the opening line", QStringLiteral("```json\n  {\"a\": 1}  \n```"),
                QStringLiteral("{\"a\": 1}") },
            { "fence lines indented", QStringLiteral("  ```\nx\n  ```  "), QStringLiteral("x") },
            { "only the two fence lines", QStringLiteral("```\n```"), QString() },
            { "closing line with more than the backticks", QStringLiteral("```\nResult: \"x\"\n```."),
                QStringLiteral("```\nResult: \"x\"\n```.") },
            { "fences inside the answer stay", QStringLiteral("a\n```\nb\n```"), QStringLiteral("a\n```\nb\n```") },
            { "only one fence removed", QStringLiteral("```\n```\nb\n```\n```"), QStringLiteral("```\nb\n```") },
            { "single line", QStringLiteral("```x```"), QStringLiteral("```x```") },
            // CR LF is one character and ends no line: the whole answer is one line.
            { "CR LF line ends are one line", QStringLiteral("```json\r\n{}\r\n```"),
                QStringLiteral("```json\r\n{}\r\n```") },
            { "label inside the fence removed", QStringLiteral("```\n翻译：Hello\n```"), QStringLiteral("Hello") },
            { "label before the fence removed, fence stays", QStringLiteral("Result:\n```\ncode\n```"),
                QStringLiteral("```\ncode\n```") },
        },
        Mode::rewrite);
}

TEST(OutputSanitizer, NoisePrefix)
{
    runCases(
        {
            { "Chinese label with further lines", QStringLiteral("结果：你好\n第二行\n第三行"),
                QStringLiteral("你好\n第二行\n第三行") },
            { "any letter case, blank after colon trimmed", QStringLiteral("Result: Hello"), QStringLiteral("Hello") },
            { "upper case", QStringLiteral("TRANSLATION:Hi"), QStringLiteral("Hi") },
            { "label only on the first line", QStringLiteral("译文：\n  第一行\n第二行"),
                QStringLiteral("第一行\n第二行") },
            { "longer entry matches where the shorter lacks its colon", QStringLiteral("翻译结果：好"),
                QStringLiteral("好") },
            { "no colon directly after", QStringLiteral("Results: x"), QStringLiteral("Results: x") },
            { "blank before the colon", QStringLiteral("Result : x"), QStringLiteral("Result : x") },
            { "apostrophe entry", QStringLiteral("Here's the rewritten text: Done."), QStringLiteral("Done.") },
            { "typographic apostrophe is no match", QStringLiteral("Here\u2019s the rewritten text: Done."),
                QStringLiteral("Here\u2019s the rewritten text: Done.") },
            { "full-width colon", QStringLiteral("Output\uFF1Aabc"), QStringLiteral("abc") },
            { "label in the second line stays", QStringLiteral("a\nResult: b"), QStringLiteral("a\nResult: b") },
            { "emoji after the label kept whole", QStringLiteral("Result:👍🏽 ok"), QStringLiteral("👍🏽 ok") },
            // A colon carrying a combining mark is another character.
            { "colon with combining mark", QStringLiteral("结果：\u0301x"), QStringLiteral("结果：\u0301x") },
            { "label then quotes", QStringLiteral("译文：\u300C你好\u300D"), QStringLiteral("你好") },
            { "label before a very long line", QStringLiteral("Result: ") + QStringLiteral("长").repeated(5000),
                QStringLiteral("长").repeated(5000) },
            { "label probe ignores what follows far behind",
                QStringLiteral("译文：") + QStringLiteral("İ").repeated(300), QStringLiteral("İ").repeated(300) },
            { "CR LF does not end the first line", QStringLiteral("结果：\r\nResult: x"), QStringLiteral("Result: x") },
        },
        Mode::rewrite);
}

TEST(OutputSanitizer, WrappingQuotes)
{
    runCases(
        {
            { "curly double quotes", QStringLiteral("\u201C你好\u201D"), QStringLiteral("你好") },
            { "corner brackets", QStringLiteral("\u300C你好\u300D"), QStringLiteral("你好") },
            { "white corner brackets", QStringLiteral("\u300E你好\u300F"), QStringLiteral("你好") },
            { "ASCII quotes, content trimmed", QStringLiteral("\" hi \""), QStringLiteral("hi") },
            { "inner apostrophe keeps the quotes", QStringLiteral("'It's'"), QStringLiteral("'It's'") },
            { "empty quotes", QStringLiteral("\"\""), QString() },
            { "a single quote character", QStringLiteral("\""), QStringLiteral("\"") },
            { "not a pair", QStringLiteral("\u201C你好\""), QStringLiteral("\u201C你好\"") },
            { "inner closing quote keeps them", QStringLiteral("\u201Ca\u201Db\u201D"),
                QStringLiteral("\u201Ca\u201Db\u201D") },
            { "only one layer", QStringLiteral("\"\u201Cx\u201D\""), QStringLiteral("\u201Cx\u201D") },
            // Quotes are characters: one carrying a combining mark is no quote.
            { "closing quote with combining mark", QStringLiteral("\"abc\"\u0301"), QStringLiteral("\"abc\"\u0301") },
            { "inner quote with combining mark is another character", QStringLiteral("\"a\"\u0301b\""),
                QStringLiteral("a\"\u0301b") },
            { "emoji inside", QStringLiteral("\"👨‍👩‍👧\""), QStringLiteral("👨‍👩‍👧") },
        },
        Mode::rewrite);
}

TEST(OutputSanitizer, LeadingThinkingIsNeverPartOfTheAnswer)
{
    const struct {
        const char* name;
        QString text;
        QString rewrite;
        QString raw;
    } cases[] = {
        { "block then answer", QStringLiteral("<think>\nThe user wants English.\n</think>\n\nHello"),
            QStringLiteral("Hello"), QStringLiteral("Hello") },
        { "after leading blanks, other case", QStringLiteral(" \n<THINK>x</Think>结果：你好"), QStringLiteral("你好"),
            QStringLiteral("结果：你好") },
        { "then a fenced answer", QStringLiteral("<think>a</think>\n```\nhi\n```"), QStringLiteral("hi"),
            QStringLiteral("```\nhi\n```") },
        { "only the first block goes", QStringLiteral("<think>a</think>b <think>c</think>"),
            QStringLiteral("b <think>c</think>"), QStringLiteral("b <think>c</think>") },
        { "a block later in the text stays", QStringLiteral("use <think> tags</think>"),
            QStringLiteral("use <think> tags</think>"), QStringLiteral("use <think> tags</think>") },
        { "still thinking", QStringLiteral("<think>The user wants"), QString(), QString() },
        { "opening tag still arriving", QStringLiteral("<thi"), QString(), QString() },
        { "empty block", QStringLiteral("<think></think>"), QString(), QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutputSanitizer::clean(c.text, Mode::rewrite), c.rewrite);
        EXPECT_EQ(OutputSanitizer::clean(c.text, Mode::raw), c.raw);
    }
}

TEST(OutputSanitizer, PartialAnswersWhileStreaming)
{
    struct Step {
        qsizetype length;
        QString expected;
    };
    const QString fenced = QStringLiteral("```\nhi\n```");
    const Step fenceSteps[] = {
        { 4, QStringLiteral("```") },
        { 7, QStringLiteral("```\nhi") },
        { 9, QStringLiteral("```\nhi\n``") },
        { 10, QStringLiteral("hi") },
    };
    for (const Step& s : fenceSteps) {
        SCOPED_TRACE(s.length);
        EXPECT_EQ(OutputSanitizer::clean(fenced.left(s.length), Mode::rewrite), s.expected);
    }
    const QString labelled = QStringLiteral("译文：\u201C你好\u201D");
    const Step labelSteps[] = {
        { 2, QStringLiteral("译文") },
        { 3, QString() },
        { 5, QStringLiteral("\u201C你") },
        { 6, QStringLiteral("\u201C你好") },
        { 7, QStringLiteral("你好") },
    };
    for (const Step& s : labelSteps) {
        SCOPED_TRACE(s.length);
        EXPECT_EQ(OutputSanitizer::clean(labelled.left(s.length), Mode::rewrite), s.expected);
    }
}

TEST(OutputSanitizer, BadInputNeverBreaksIt)
{
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("Result: x") + QChar(0xDC00);
    EXPECT_EQ(OutputSanitizer::clean(lone, Mode::rewrite), lone);
    EXPECT_EQ(OutputSanitizer::clean(QStringLiteral("Result:") + QChar(0xDC00), Mode::rewrite), QString(QChar(0xDC00)));

    const QString big = QStringLiteral("结果：") + QStringLiteral("中文 English 👍🏽\n").repeated(60'000);
    const QString cleaned = OutputSanitizer::clean(big, Mode::rewrite);
    EXPECT_TRUE(cleaned.startsWith(QStringLiteral("中文 English")));
    EXPECT_TRUE(cleaned.endsWith(QStringLiteral("👍🏽")));

    const QString fencedBig
        = QStringLiteral("```\n") + QStringLiteral("x").repeated(1'000'000) + QStringLiteral("\n```");
    EXPECT_EQ(OutputSanitizer::clean(fencedBig, Mode::rewrite).size(), 1'000'000);
}
