// Which selections count as one word, the keys they give, and WordNet lemmas.
#include "QeltDict/Normalizer.h"
#include "QeltDict/WordNetLemmatizer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

std::optional<Normalizer::Normalized> N(const QString& word, std::optional<QString> withoutPossessive = std::nullopt)
{
    return Normalizer::Normalized { word, std::move(withoutPossessive) };
}

} // namespace

TEST(Normalizer, NormalizesSingleWords)
{
    struct Case {
        QString text;
        std::optional<Normalizer::Normalized> expected;
    };
    const QString letters32(32, QLatin1Char('a'));
    const QString letters33(33, QLatin1Char('a'));
    const Case cases[] = {
        { QStringLiteral("  Hello, "), N(QStringLiteral("hello")) },
        { QStringLiteral("«Running»"), N(QStringLiteral("running")) },
        { QStringLiteral("John's"), N(QStringLiteral("john's"), QStringLiteral("john")) },
        // A typographic apostrophe is looked up as the straight one.
        { QStringLiteral("it\u2019s"), N(QStringLiteral("it's"), QStringLiteral("it")) },
        { QStringLiteral("Don\u2019t"), N(QStringLiteral("don't")) },
        { QStringLiteral("don't"), N(QStringLiteral("don't")) },
        { QStringLiteral("well-known"), N(QStringLiteral("well-known")) },
        { QStringLiteral("e-mail"), N(QStringLiteral("e-mail")) },
        { QStringLiteral("hello world"), std::nullopt },
        { QStringLiteral("3d"), std::nullopt },
        { QStringLiteral("b2b"), std::nullopt },
        { QStringLiteral("U.S."), std::nullopt },
        { QStringLiteral("'s"), N(QStringLiteral("s")) },
        { letters32, N(letters32) },
        { QStringLiteral("\u201C") + letters32 + QStringLiteral("\u201D!"), N(letters32) },
        { letters33, std::nullopt },
        { QStringLiteral("ÉCOLE"), N(QStringLiteral("école")) },
        { QStringLiteral("中文"), N(QStringLiteral("中文")) },
        { QStringLiteral("。！"), std::nullopt },
        { QString(), std::nullopt },
        { QStringLiteral("word\u2003"), std::nullopt }, // em space: white space, not trimmed
        { QStringLiteral("word\u00A0"), N(QStringLiteral("word")) },
        { QStringLiteral("word\n"), N(QStringLiteral("word")) },
        { QStringLiteral("word\r"), N(QStringLiteral("word")) },
        { QStringLiteral("word\r\n"), std::nullopt }, // CR LF is one character, not in the trim set
        { QStringLiteral("\"e\u0301\""), N(QStringLiteral("e\u0301")) },
        { QStringLiteral("\"\u0301word"), std::nullopt }, // a quotation mark carrying an accent is not trimmed
        { QStringLiteral("-word-"), N(QStringLiteral("word")) },
        { QStringLiteral("wo.rd"), std::nullopt },
        { QStringLiteral("Straße"), N(QStringLiteral("straße")) },
        { QStringLiteral("ΣΟΦΙΑ"), N(QStringLiteral("σοφια")) },
        { QStringLiteral("’twas"), N(QStringLiteral("twas")) },
        { QStringLiteral("cats\u2019s"), N(QStringLiteral("cats's"), QStringLiteral("cats")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Normalizer::normalize(c.text), c.expected);
    }
}

TEST(Normalizer, TrimsOnlyTheEnds)
{
    EXPECT_EQ(Normalizer::trim(QStringLiteral("（《word》）")), QStringLiteral("word"));
    EXPECT_EQ(Normalizer::trim(QStringLiteral("...a, b...")), QStringLiteral("a, b"));
    EXPECT_EQ(Normalizer::trim(QStringLiteral("\u2014\u2026")), QString());
    EXPECT_EQ(Normalizer::trim(QStringLiteral("x")), QStringLiteral("x"));
}

TEST(Normalizer, LemmasComeFromWordNet)
{
    struct Case {
        const char* word;
        std::optional<QString> lemma;
    };
    const Case cases[] = {
        { "running", QStringLiteral("run") }, // irregular: listed among the exceptions
        { "went", QStringLiteral("go") },
        { "children", QStringLiteral("child") },
        { "better", QStringLiteral("good") },
        { "boxes", QStringLiteral("box") }, // detachment rules
        { "jumped", QStringLiteral("jump") },
        { "making", QStringLiteral("make") },
        { "cities", QStringLiteral("city") },
        { "run", std::nullopt }, // already a base form
        { "apple", std::nullopt },
        { "as", std::nullopt }, // never a one-letter "base"
        { "xyzzyq", std::nullopt },
        { "", std::nullopt },
    };
    ASSERT_TRUE(WordNetLemmatizer::shared().isAvailable()) << "WordNet data missing: run scripts/bootstrap";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(Normalizer::lemma(QString::fromUtf8(c.word)), c.lemma);
    }
}

TEST(Normalizer, LemmatizerOverASmallDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&dir](const char* name, const QByteArray& text) {
        QFile file(QDir(dir.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // Licence lines begin with spaces and sort first, as in the real files.
    write("index.verb", "  1 licence line\n  2 licence line\nhope v 1 0 1 0 x\njump v 1 0 1 0 x\n");
    write("index.noun", "  1 licence\nbox n 1 0 1 0 x\nfoot n 1 0 1 0 x\n");
    write("noun.exc", "feet foot\ngeese goose\n");

    const WordNetLemmatizer lemmatizer(dir.path());
    EXPECT_TRUE(lemmatizer.isAvailable());
    EXPECT_EQ(lemmatizer.lemma(QStringLiteral("feet")), QStringLiteral("foot"));
    EXPECT_EQ(lemmatizer.lemma(QStringLiteral("geese")), QStringLiteral("goose")); // listed, whatever the index
    EXPECT_EQ(lemmatizer.lemma(QStringLiteral("hoped")), QStringLiteral("hope")); // "ed" → "e" first
    EXPECT_EQ(lemmatizer.lemma(QStringLiteral("jumping")), QStringLiteral("jump"));
    EXPECT_EQ(lemmatizer.lemma(QStringLiteral("boxes")), QStringLiteral("box"));
    EXPECT_EQ(lemmatizer.lemma(QStringLiteral("hopes")), QStringLiteral("hope"));
    EXPECT_FALSE(lemmatizer.lemma(QStringLiteral("apples"))); // not a WordNet lemma here
    EXPECT_FALSE(lemmatizer.lemma(QStringLiteral("  1")));

    const WordNetLemmatizer missing(dir.filePath(QStringLiteral("nowhere")));
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_FALSE(missing.lemma(QStringLiteral("feet")));
}

TEST(Normalizer, ResolveTriesWordThenPossessiveThenLemma)
{
    struct Case {
        const char* text;
        QStringList dictionary;
        std::optional<QString> key;
        QStringList asked;
    };
    const Case cases[] = {
        { "Apple's", { QStringLiteral("apple") }, QStringLiteral("apple"),
            { QStringLiteral("apple's"), QStringLiteral("apple") } },
        { "apple", { QStringLiteral("apple") }, QStringLiteral("apple"), { QStringLiteral("apple") } },
        { "«Running»", { QStringLiteral("run") }, QStringLiteral("run"),
            { QStringLiteral("running"), QStringLiteral("run") } },
        { "running", { QStringLiteral("running"), QStringLiteral("run") }, QStringLiteral("running"),
            { QStringLiteral("running") } },
        // The lemma is taken from the possessive-free form.
        { "children's", { QStringLiteral("child") }, QStringLiteral("child"),
            { QStringLiteral("children's"), QStringLiteral("children"), QStringLiteral("child") } },
        { "zzzq", {}, std::nullopt, { QStringLiteral("zzzq") } },
        { "hello world", { QStringLiteral("hello") }, std::nullopt, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QStringList asked;
        const auto key = Normalizer::resolve(QString::fromUtf8(c.text), [&](const QString& candidate) {
            asked << candidate;
            return c.dictionary.contains(candidate);
        });
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(asked, c.asked);
    }
}
