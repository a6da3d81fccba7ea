// Glossary terms and the single-pattern matcher over them.
#include "QeltCore/glossary/GlossaryMatcher.h"
#include "QeltCore/glossary/GlossaryTerm.h"
#include "QeltCore/Unicode.h"

#include <QSet>
#include <QStringList>

#include <random>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

GlossaryTerm term(const QString& text, bool enabled = true, const QString& translation = QString())
{
    return GlossaryTerm { text, translation, std::nullopt, enabled };
}

QStringList termsOf(const QList<GlossaryTerm>& terms)
{
    QStringList result;
    for (const GlossaryTerm& t : terms) {
        result.append(t.term);
    }
    return result;
}

QStringList hitsOf(const QStringList& terms, const QString& text)
{
    QList<GlossaryTerm> list;
    for (const QString& t : terms) {
        list.append(term(t));
    }
    return termsOf(GlossaryMatcher(list).hits(text));
}

} // namespace

TEST(GlossaryMatcher, EmptyMatcherHasNoPatternAndNoHits)
{
    const QList<QList<GlossaryTerm>> inputs = {
        {},
        { term(QStringLiteral("API"), false), term(QString()), term(QString(), false) },
    };
    for (const auto& input : inputs) {
        const GlossaryMatcher matcher(input);
        EXPECT_TRUE(matcher.isEmpty());
        EXPECT_FALSE(matcher.regex().has_value());
        EXPECT_TRUE(matcher.hits(QStringLiteral("API key and more API")).isEmpty());
        EXPECT_TRUE(matcher.hits(QString()).isEmpty());
    }
}

TEST(GlossaryMatcher, KeepsEnabledTermsInInputOrderAndPatternLongestFirst)
{
    const GlossaryMatcher matcher(
        { term(QStringLiteral("ab")), term(QStringLiteral("off"), false), term(QStringLiteral("中文")),
            term(QStringLiteral("abc")), term(QStringLiteral("cd")), term(QStringLiteral("👨‍👩‍👧x")) });
    EXPECT_EQ(termsOf(matcher.terms()),
        (QStringList { QStringLiteral("ab"), QStringLiteral("中文"), QStringLiteral("abc"), QStringLiteral("cd"),
            QStringLiteral("👨‍👩‍👧x") }));
    ASSERT_TRUE(matcher.regex().has_value());
    // Lengths are counted in characters: the family emoji and x are two, like
    // "ab"; equal lengths keep input order; CJK terms go without \b.
    EXPECT_EQ(matcher.regex()->pattern(),
        QStringLiteral("\\babc\\b|\\bab\\b|中文|\\bcd\\b|\\b") + IcuRegex::escape(QStringLiteral("👨‍👩‍👧x"))
            + QStringLiteral("\\b"));
    EXPECT_TRUE(matcher.regex()->options().caseInsensitive);
}

TEST(GlossaryMatcher, FindsTermsByIcuSemantics)
{
    struct Case {
        const char* name;
        QStringList terms;
        QString text;
        QStringList hits;
    };
    const Case cases[] = {
        { "longer alternative wins; API alone nowhere", { "API", "API key" }, "Where is my API key?", { "API key" } },
        { "API elsewhere too: both, in terms order", { "API", "API key" }, "API key and the API docs",
            { "API", "API key" } },
        { "terms order, not text order", { "zeta", "alpha" }, "alpha then zeta", { "zeta", "alpha" } },
        { "whole words only", { "cat" }, "concatenate", {} },
        { "any letter case between spaces and punctuation", { "cat" }, "A Cat, a CAT; a cat.", { "cat" } },
        { "CJK term inside a longer word", { "中文" }, "中文化", { "中文" } },
        { "mixed Latin and Han term without boundaries", { "AI助手" }, "我的AI助手很好", { "AI助手" } },
        { "Han characters are word characters for \\b", { "API" }, "调用API接口", {} },
        { "API set off by spaces", { "API" }, "调用 API 接口", { "API" } },
        { "API set off by punctuation", { "API" }, "调用“API”接口", { "API" } },
        { "kana are word characters", { "API" }, "このAPIです", {} },
        { "Hangul are word characters", { "API" }, "이API다", {} },
        { "A+ before a space is not found", { "A+" }, "grade A+ today", {} },
        { "A+ at the end is not found", { "A+" }, "grade A+", {} },
        { "A+ before a word character is found", { "A+" }, "A+B", { "A+" } },
        { "#tag after a space is not found", { "#tag" }, "see #tag", {} },
        { "#tag right after a word character", { "#tag" }, "x#tag", { "#tag" } },
        { "regex metacharacters stand for themselves", { "C++", "a.b" }, "axb and Cxx", {} },
        { "C++ before a word character", { "C++" }, "C++x", { "C++" } },
        { "dot term matches only a dot", { "a.b" }, "a.b and axb", { "a.b" } },
        { "term holding \\E is escaped safely", { "x\\Ey" }, "x\\Ey", { "x\\Ey" } },
        { "term holding \\Q and \\E", { "\\Q(a|b)\\E" }, "x\\Q(a|b)\\E now", { "\\Q(a|b)\\E" } },
        { "\\Q term not taken as alternation", { "\\Q(a|b)\\E" }, "xa now", {} },
        { "\\E term does not open the pattern", { "\\E.*" }, "anything at all", {} },
        { "disabled-like duplicates in two cases", { "Go", "GO" }, "go home", { "Go", "GO" } },
        { "reported once however often it occurs", { "x" }, "x x x", { "x" } },
        { "emoji term between spaces has no boundary", { "👍🏽" }, "ok 👍🏽 !", {} },
        { "emoji term between letters", { "👍🏽" }, "ok👍🏽go", { "👍🏽" } },
        { "empty text", { "x" }, "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hitsOf(c.terms, c.text), c.hits);
    }
}

TEST(GlossaryMatcher, CaseFoldedMatchOnlyCountsWhenLowerCasedTextsAgree)
{
    // ICU's case-insensitive matching folds ß to ss, so the pattern of
    // "straße" matches "STRASSE" ...
    const GlossaryMatcher matcher({ term(QStringLiteral("straße")) });
    ASSERT_TRUE(matcher.regex().has_value());
    EXPECT_TRUE(matcher.regex()->hasMatch(QStringLiteral("die STRASSE hier")));
    // ... but its lower-cased text "strasse" is no term's lower-cased text.
    EXPECT_TRUE(matcher.hits(QStringLiteral("die STRASSE hier")).isEmpty());
    EXPECT_EQ(termsOf(matcher.hits(QStringLiteral("die STRAßE hier"))), QStringList { QStringLiteral("straße") });

    // A term written with "ss" is found in a text written with ß only when the
    // lower-cased texts agree, so here both terms are reported for their own spelling.
    EXPECT_EQ(hitsOf({ QStringLiteral("Strasse"), QStringLiteral("Straße") }, QStringLiteral("Straße und STRASSE")),
        (QStringList { QStringLiteral("Strasse"), QStringLiteral("Straße") }));
    // Full lower-casing, not folding: a word-final capital sigma lower-cases
    // to the final form, so only the text written with ς agrees.
    EXPECT_EQ(hitsOf({ QStringLiteral("ΟΔΟΣ") }, QStringLiteral("οδος")), QStringList { QStringLiteral("ΟΔΟΣ") });
    EXPECT_EQ(hitsOf({ QStringLiteral("ΟΔΟΣ") }, QStringLiteral("οδοσ")), QStringList {});
}

// hits() narrows the pattern to the terms whose case folding occurs in the
// text; the answer must be that of the whole pattern, also for letters whose
// case forms differ in length or shape.
TEST(GlossaryMatcher, NarrowedScanAgreesWithTheWholePattern)
{
    const QStringList alphabet = {
        QStringLiteral("s"),
        QStringLiteral("S"),
        QStringLiteral("ß"),
        QStringLiteral("ẞ"),
        QStringLiteral("ſ"),
        QStringLiteral("k"),
        QStringLiteral("K"),
        QStringLiteral("\u212A"),
        QStringLiteral("i"),
        QStringLiteral("I"),
        QStringLiteral("İ"),
        QStringLiteral("ı"),
        QStringLiteral("f"),
        QStringLiteral("ﬀ"),
        QStringLiteral("σ"),
        QStringLiteral("Σ"),
        QStringLiteral("ς"),
        QStringLiteral("中"),
        QStringLiteral("文"),
        QStringLiteral(" "),
        QStringLiteral("-"),
        QStringLiteral("+"),
        QStringLiteral("\\"),
        QStringLiteral("E"),
        QStringLiteral("\u0301"),
    };
    std::mt19937 random(12345);
    auto pick = [&](int minLength, int maxLength) {
        QString text;
        const int length = minLength + static_cast<int>(random() % static_cast<unsigned>(maxLength - minLength + 1));
        for (int i = 0; i < length; ++i) {
            text += alphabet[static_cast<qsizetype>(random() % static_cast<unsigned>(alphabet.size()))];
        }
        return text;
    };
    int textsWithHits = 0;
    for (int round = 0; round < 300; ++round) {
        QList<GlossaryTerm> terms;
        for (int i = 0; i < 6; ++i) {
            terms.append(term(pick(1, 3)));
        }
        const GlossaryMatcher matcher(terms);
        ASSERT_TRUE(matcher.regex().has_value());
        for (int t = 0; t < 5; ++t) {
            const QString text = pick(0, 24);
            QSet<QString> matched;
            for (const RegexMatch& m : matcher.regex()->allMatches(text)) {
                matched.insert(unicode::lowercased(QStringView(text).sliced(m.start, m.length)));
            }
            QStringList expected;
            for (const GlossaryTerm& g : matcher.terms()) {
                if (matched.contains(unicode::lowercased(g.term))) {
                    expected.append(g.term);
                }
            }
            SCOPED_TRACE(matcher.regex()->pattern().toStdString() + " on " + text.toStdString());
            EXPECT_EQ(termsOf(matcher.hits(text)), expected);
            textsWithHits += expected.isEmpty() ? 0 : 1;
        }
    }
    // The random texts must exercise actual hits, not only empty answers.
    EXPECT_GT(textsWithHits, 100);
}

TEST(GlossaryMatcher, LargeGlossaryStillFindsItsTerms)
{
    // Ten thousand terms in one pattern would exhaust the match time limit on
    // a short text; the hits must still be found.
    QList<GlossaryTerm> terms;
    for (int i = 0; i < 10'000; ++i) {
        terms.append(term(QStringLiteral("term%1x").arg(i)));
    }
    terms.append(term(QStringLiteral("中文")));
    const GlossaryMatcher matcher(terms);
    QString text;
    while (text.size() < 2000) {
        text += QStringLiteral("Some prose without glossary words, then more prose. ");
    }
    text += QStringLiteral("TERM9999X and term17x and 中文.");
    EXPECT_EQ(termsOf(matcher.hits(text)),
        (QStringList { QStringLiteral("term17x"), QStringLiteral("term9999x"), QStringLiteral("中文") }));
}

TEST(GlossaryMatcher, LongTextFindsEveryTermItHolds)
{
    // A thousand ordinary words that all occur in a text of 50,000 characters:
    // the time limit holds for each match step, never for the whole scan, so no
    // hit is lost however long the text is.
    std::mt19937 rng(7);
    QList<GlossaryTerm> terms;
    QSet<QString> seen;
    while (terms.size() < 1000) {
        QString word;
        const int length = 4 + static_cast<int>(rng() % 6);
        for (int i = 0; i < length; ++i) {
            word += QChar(u'a' + static_cast<char16_t>(rng() % 26));
        }
        if (!seen.contains(word)) {
            seen.insert(word);
            terms.append(term(word));
        }
    }
    const GlossaryMatcher matcher(terms);
    QString text;
    for (int n = 0, i = 999; text.size() < 50'000; ++n, i = (i + 997) % 1000) {
        text += (n % 2 ? terms[i].term.toUpper() : terms[i].term) + QStringLiteral(" was said, and then ");
    }
    const QStringList found = termsOf(matcher.hits(text));
    EXPECT_EQ(found.size(), terms.size());
    EXPECT_TRUE(found == termsOf(terms));
}

TEST(GlossaryMatcher, DisabledTermIsNeitherInPatternNorReported)
{
    const GlossaryMatcher matcher({ term(QStringLiteral("secret"), false), term(QStringLiteral("open")) });
    EXPECT_EQ(termsOf(matcher.terms()), QStringList { QStringLiteral("open") });
    ASSERT_TRUE(matcher.regex().has_value());
    EXPECT_FALSE(matcher.regex()->pattern().contains(QStringLiteral("secret")));
    EXPECT_TRUE(matcher.hits(QStringLiteral("a secret")).isEmpty());
    EXPECT_EQ(termsOf(matcher.hits(QStringLiteral("open secret"))), QStringList { QStringLiteral("open") });
}

TEST(GlossaryMatcher, HitsCarryTheWholeTerm)
{
    const GlossaryTerm api { QStringLiteral("API"), QStringLiteral("接口"), QStringLiteral("note"), true };
    const GlossaryTerm keep { QStringLiteral("Qelt"), QString(), std::nullopt, true };
    const GlossaryMatcher matcher({ api, keep });
    EXPECT_EQ(matcher.hits(QStringLiteral("qelt api")), (QList<GlossaryTerm> { api, keep }));
}

TEST(GlossaryMatcher, BadInputNeverFails)
{
    const GlossaryMatcher matcher({ term(QStringLiteral("中文")), term(QStringLiteral("test")),
        term(QString(QChar(0xD800))), term(QStringLiteral("   ")) });
    EXPECT_EQ(matcher.terms().size(), 4);

    QString huge;
    while (huge.size() < 1'000'000) {
        huge += QStringLiteral("some words, 中文 and 😀 ") + QChar(0xDC00);
    }
    EXPECT_EQ(termsOf(matcher.hits(huge)), QStringList { QStringLiteral("中文") });
    EXPECT_TRUE(matcher.hits(QStringLiteral("   \t\n")).size() <= 1);
    EXPECT_TRUE(matcher.hits(QString(QChar(0xD800))).size() <= 1);
}

TEST(GlossaryTerm, JsonFormRoundTripsAndRejectsBadRows)
{
    const GlossaryTerm withNote { QStringLiteral("API"), QStringLiteral("接口"), QStringLiteral("备注"), true };
    const GlossaryTerm withoutNote { QStringLiteral("Qelt"), QString(), std::nullopt, false };
    EXPECT_EQ(json::dump(withNote.toJson()),
        QByteArray(R"({"term":"API","translation":"接口","note":"备注","enabled":true})"));
    EXPECT_EQ(json::dump(withoutNote.toJson()), QByteArray(R"({"term":"Qelt","translation":"","enabled":false})"));
    EXPECT_EQ(GlossaryTerm::fromJson(withNote.toJson()), withNote);
    EXPECT_EQ(GlossaryTerm::fromJson(withoutNote.toJson()), withoutNote);

    const auto nullNote
        = GlossaryTerm::fromJson(*json::parse(R"({"term":"a","translation":"b","note":null,"enabled":true,"x":1})"));
    ASSERT_TRUE(nullNote.has_value());
    EXPECT_EQ(nullNote->note, std::nullopt);

    const char* bad[] = {
        R"([])",
        R"({"translation":"b","enabled":true})",
        R"({"term":"a","enabled":true})",
        R"({"term":"a","translation":"b"})",
        R"({"term":1,"translation":"b","enabled":true})",
        R"({"term":"a","translation":null,"enabled":true})",
        R"({"term":"a","translation":"b","enabled":"yes"})",
        R"({"term":"a","translation":"b","enabled":1})",
        R"({"term":"a","translation":"b","note":3,"enabled":true})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        const auto parsed = json::parse(QByteArray(text));
        ASSERT_TRUE(parsed.has_value());
        const auto decoded = GlossaryTerm::fromJson(*parsed);
        EXPECT_FALSE(decoded.has_value());
        if (!decoded) {
            EXPECT_FALSE(decoded.error().isEmpty());
        }
    }
}
