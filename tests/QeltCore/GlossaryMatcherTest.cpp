// Glossary terms and the matcher over them.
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

TEST(GlossaryMatcher, EmptyMatcherHasNoHits)
{
    const QList<QList<GlossaryTerm>> inputs = {
        {},
        { term(QStringLiteral("API"), false), term(QString()), term(QString(), false) },
    };
    for (const auto& input : inputs) {
        const GlossaryMatcher matcher(input);
        EXPECT_TRUE(matcher.isEmpty());
        EXPECT_TRUE(matcher.hits(QStringLiteral("API key and more API")).isEmpty());
        EXPECT_TRUE(matcher.hits(QString()).isEmpty());
    }
}

TEST(GlossaryMatcher, KeepsEnabledTermsInInputOrder)
{
    const GlossaryMatcher matcher(
        { term(QStringLiteral("ab")), term(QStringLiteral("off"), false), term(QStringLiteral("中文")),
            term(QStringLiteral("abc")), term(QStringLiteral("cd")), term(QStringLiteral("👨‍👩‍👧x")) });
    EXPECT_EQ(termsOf(matcher.terms()),
        (QStringList { QStringLiteral("ab"), QStringLiteral("中文"), QStringLiteral("abc"), QStringLiteral("cd"),
            QStringLiteral("👨‍👩‍👧x") }));
}

TEST(GlossaryMatcher, FindsTermsAsWordsOfTheirOwn)
{
    struct Case {
        const char* name;
        QStringList terms;
        QString text;
        QStringList hits;
    };
    const Case cases[] = {
        { "longer term wins; API alone nowhere", { "API", "API key" }, "Where is my API key?", { "API key" } },
        { "API elsewhere too: both, in terms order", { "API", "API key" }, "API key and the API docs",
            { "API", "API key" } },
        { "terms order, not text order", { "zeta", "alpha" }, "alpha then zeta", { "zeta", "alpha" } },
        { "whole words only", { "cat" }, "concatenate", {} },
        { "not after a letter", { "cat" }, "bobcat", {} },
        { "not before a digit", { "cat" }, "cat9", {} },
        { "not before an accented Latin letter", { "caf" }, "café", {} },
        { "not before a combining mark", { "cafe" }, "cafe\u0301 au lait", {} },
        { "not inside a Cyrillic word", { "код" }, "кодекс", {} },
        { "not inside snake case", { "key" }, "api_key", {} },
        { "any letter case between spaces and punctuation", { "cat" }, "A Cat, a CAT; a cat.", { "cat" } },
        { "CJK term inside a longer word", { "中文" }, "中文化", { "中文" } },
        { "mixed Latin and Han term", { "AI助手" }, "我的AI助手很好", { "AI助手" } },
        { "mixed term keeps its Latin boundary", { "AI助手" }, "我的MAI助手", {} },
        { "English term against Han characters", { "API" }, "调用API接口", { "API" } },
        { "English terms in a Chinese sentence", { "Qelt", "GitHub" }, "用Qelt翻译GitHub", { "Qelt", "GitHub" } },
        { "kana are no letters of a word", { "API" }, "このAPIです", { "API" } },
        { "Hangul are no letters of a word", { "API" }, "이API다", { "API" } },
        { "API set off by spaces", { "API" }, "调用 API 接口", { "API" } },
        { "API set off by punctuation", { "API" }, "调用“API”接口", { "API" } },
        { "C++ against Chinese", { "C++" }, "我用C++写", { "C++" } },
        { "C++ before a space and at the end", { "C++" }, "C++ and C++", { "C++" } },
        { "C++ not after a letter", { "C++" }, "XC++", {} },
        { "dotted name", { "Node.js" }, "装了Node.js之后", { "Node.js" } },
        { "dotted name before a full stop", { "Node.js" }, "I use node.js.", { "Node.js" } },
        { "dotted name not inside a longer name", { "Node.js" }, "Node.jsx", {} },
        { "A+ before a space", { "A+" }, "grade A+ today", { "A+" } },
        { "A+ at the end", { "A+" }, "grade A+", { "A+" } },
        { "#tag after a space", { "#tag" }, "see #tag", { "#tag" } },
        { "#tag not before a letter", { "#tag" }, "see #tags", {} },
        { "metacharacters stand for themselves", { "C++", "a.b" }, "axb and Cxx", {} },
        { "dot term matches only a dot", { "a.b" }, "a.b and axb", { "a.b" } },
        { "backslashes are plain characters", { "x\\Ey", "\\Q(a|b)\\E" }, "x\\Ey and \\Q(a|b)\\E",
            { "x\\Ey", "\\Q(a|b)\\E" } },
        { "parentheses and bars are plain", { "\\Q(a|b)\\E" }, "xa now", {} },
        { "two terms in two cases", { "Go", "GO" }, "go home", { "Go", "GO" } },
        { "reported once however often it occurs", { "x" }, "x x x", { "x" } },
        { "emoji term between spaces", { "👍🏽" }, "ok 👍🏽 !", { "👍🏽" } },
        { "emoji term between letters", { "👍🏽" }, "ok👍🏽go", { "👍🏽" } },
        { "two spaces", { "pull request" }, "open a pull  request", { "pull request" } },
        { "no-break space", { "pull request" }, "open a pull\u00a0request", { "pull request" } },
        { "line break", { "pull request" }, "open a pull\nrequest now", { "pull request" } },
        { "CR LF and indentation", { "pull request" }, "a pull\r\n    request", { "pull request" } },
        { "ideographic space", { "pull request" }, "一个pull\u3000request", { "pull request" } },
        { "term written with two spaces", { "pull  request" }, "a pull request", { "pull  request" } },
        { "no space is not white space", { "pull request" }, "pullrequest", {} },
        { "white space around a term", { " API " }, "my API", { " API " } },
        { "empty text", { "x" }, "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hitsOf(c.terms, c.text), c.hits);
    }
}

TEST(GlossaryMatcher, CaseFoldedMatchOnlyCountsWhenLowerCasedTextsAgree)
{
    // "STRASSE" lower-cases to "strasse", which is no term's lower-cased text.
    EXPECT_TRUE(hitsOf({ QStringLiteral("straße") }, QStringLiteral("die STRASSE hier")).isEmpty());
    EXPECT_EQ(hitsOf({ QStringLiteral("straße") }, QStringLiteral("die STRAßE hier")),
        QStringList { QStringLiteral("straße") });
    EXPECT_EQ(hitsOf({ QStringLiteral("Strasse"), QStringLiteral("Straße") }, QStringLiteral("Straße und STRASSE")),
        (QStringList { QStringLiteral("Strasse"), QStringLiteral("Straße") }));
    // Full lower-casing, not folding: a word-final capital sigma lower-cases
    // to the final form, so only the text written with ς agrees.
    EXPECT_EQ(hitsOf({ QStringLiteral("ΟΔΟΣ") }, QStringLiteral("οδος")), QStringList { QStringLiteral("ΟΔΟΣ") });
    EXPECT_EQ(hitsOf({ QStringLiteral("ΟΔΟΣ") }, QStringLiteral("οδοσ")), QStringList {});
}

// The trie scan against the plain reading of the rule: at each place, the
// longest term (in compared form) that starts there with its boundaries
// holding; then on after it.
TEST(GlossaryMatcher, ScanAgreesWithTheRuleReadPlainly)
{
    const QStringList alphabet = {
        QStringLiteral("s"),
        QStringLiteral("S"),
        QStringLiteral("ß"),
        QStringLiteral("k"),
        QStringLiteral("K"),
        QStringLiteral("\u212A"),
        QStringLiteral("σ"),
        QStringLiteral("Σ"),
        QStringLiteral("中"),
        QStringLiteral("文"),
        QStringLiteral(" "),
        QStringLiteral("\u00a0"),
        QStringLiteral("\n"),
        QStringLiteral("-"),
        QStringLiteral("+"),
        QStringLiteral("1"),
        QStringLiteral("\u0301"),
    };
    auto compared = [](const QString& text) {
        QString out;
        bool space = false;
        for (const QChar c : unicode::lowercased(text)) {
            if (c.isSpace()) {
                out += space ? QString() : QStringLiteral(" ");
                space = true;
            } else {
                out += c;
                space = false;
            }
        }
        return out;
    };
    auto folded = [](const QString& text) {
        QString out;
        for (const QChar c : text) {
            out += c.toCaseFolded();
        }
        return out;
    };
    auto isWord = [](QChar c) { return (c.isLetterOrNumber() || c.isMark() || c == u'_') && c != u'中' && c != u'文'; };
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
            QString t = pick(1, 3).trimmed();
            terms.append(term(t.isEmpty() ? QStringLiteral("s") : t));
        }
        const GlossaryMatcher matcher(terms);
        for (int t = 0; t < 5; ++t) {
            const QString text = pick(0, 24);
            QSet<QString> matched;
            qsizetype at = 0;
            while (at < text.size()) {
                qsizetype bestEnd = -1;
                for (qsizetype end = text.size(); end > at && bestEnd < 0; --end) {
                    const QString piece = text.mid(at, end - at);
                    if (piece.front().isSpace() || piece.back().isSpace()) {
                        continue;
                    }
                    for (const GlossaryTerm& g : terms) {
                        const QString wanted = g.term.trimmed();
                        if (folded(compared(piece)) != folded(compared(wanted))) {
                            continue;
                        }
                        const bool startOk = !isWord(piece.front()) || at == 0 || !isWord(text[at - 1]);
                        const bool endOk = !isWord(piece.back()) || end == text.size() || !isWord(text[end]);
                        if (startOk && endOk) {
                            bestEnd = end;
                            break;
                        }
                    }
                }
                if (bestEnd < 0) {
                    ++at;
                    continue;
                }
                matched.insert(compared(text.mid(at, bestEnd - at)));
                at = bestEnd;
            }
            QStringList expected;
            for (const GlossaryTerm& g : matcher.terms()) {
                if (matched.contains(compared(g.term.trimmed()))) {
                    expected.append(g.term);
                }
            }
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(termsOf(matcher.hits(text)), expected);
            textsWithHits += expected.isEmpty() ? 0 : 1;
        }
    }
    // The random texts must exercise actual hits, not only empty answers.
    EXPECT_GT(textsWithHits, 100);
}

TEST(GlossaryMatcher, LargeGlossaryStillFindsItsTerms)
{
    // Ten thousand terms; the hits must still be found.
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
    // no hit is lost however long the text is.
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

TEST(GlossaryMatcher, DisabledTermIsNotReported)
{
    const GlossaryMatcher matcher({ term(QStringLiteral("secret"), false), term(QStringLiteral("open")) });
    EXPECT_EQ(termsOf(matcher.terms()), QStringList { QStringLiteral("open") });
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
