// The dictionary file: bisection over raw bytes, the entry format, and files
// that are broken in the ways a hand-edited or truncated file can be.
#include "QeltDict/DictFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace qelt;

namespace
{

std::shared_ptr<const DictFile> fixture()
{
    auto opened = DictFile::open(QStringLiteral(QELT_TEST_DATA_DIR "/fixture-defs.bin"), 4096);
    EXPECT_TRUE(opened.has_value());
    return opened ? *opened : nullptr;
}

std::shared_ptr<const DictFile> fromText(const QByteArray& bytes, qsizetype maxLineLength = 4096)
{
    return DictFile::fromBytes(bytes, maxLineLength);
}

DictFile::Phonetic ph(std::optional<QString> region, QString text)
{
    return { std::move(region), std::move(text) };
}

std::optional<DictFile::Entry> parseLine(const QByteArray& line)
{
    return DictFile::parse({ line.constData(), static_cast<std::size_t>(line.size()) });
}

} // namespace

TEST(DictFile, FindsEveryLineOfTheFixtureAndNothingElse)
{
    const auto dict = fixture();
    ASSERT_TRUE(dict);
    const char* present[] = { "apple", "bare", "blank", "broken", "cat", "dog", "go", "john", "nolabel", "notab",
        "oddphon", "privateuse", "run", "runner", "weird", "zebra", "école" };
    for (const char* word : present) {
        SCOPED_TRACE(word);
        EXPECT_TRUE(dict->contains(QString::fromUtf8(word)));
    }
    const char* absent[] = { "", "a", "appl", "apples", "runn", "Run", "zz", "écolé", "éco", "{", " " };
    for (const char* word : absent) {
        SCOPED_TRACE(word);
        EXPECT_FALSE(dict->contains(QString::fromUtf8(word)));
        EXPECT_FALSE(dict->lookup(QString::fromUtf8(word)));
    }
}

TEST(DictFile, ParsesEntriesAsWritten)
{
    const auto dict = fixture();
    ASSERT_TRUE(dict);

    const auto apple = dict->lookup(QStringLiteral("apple"));
    ASSERT_TRUE(apple);
    EXPECT_EQ(apple->word, QStringLiteral("apple"));
    EXPECT_EQ(apple->phonetics,
        (QList<DictFile::Phonetic> {
            ph(QStringLiteral("uk"), QStringLiteral("ˈæpl")), ph(QStringLiteral("us"), QStringLiteral("ˈæpəl")) }));
    EXPECT_EQ(apple->senses, QStringList { QStringLiteral("n. 苹果") });
    EXPECT_TRUE(apple->tags.isEmpty());

    // Senses are split at a backslash followed by n, trimmed, and empty ones dropped.
    const auto run = dict->lookup(QStringLiteral("run"));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->senses, (QStringList { QStringLiteral("n. 跑"), QStringLiteral("v. 奔跑") }));

    // A fourth field: tags separated by single spaces, empty pieces dropped.
    const auto runner = dict->lookup(QStringLiteral("runner"));
    ASSERT_TRUE(runner);
    EXPECT_EQ(runner->tags, (QStringList { QStringLiteral("cet4"), QStringLiteral("gk") }));

    const auto bare = dict->lookup(QStringLiteral("bare"));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->phonetics.isEmpty());
    EXPECT_EQ(bare->senses, QStringList { QStringLiteral("adj. 赤裸的") });

    const auto blank = dict->lookup(QStringLiteral("blank"));
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->senses.isEmpty());

    // Keys compare as UTF-8 bytes: é sorts after z and is still found.
    const auto ecole = dict->lookup(QStringLiteral("école"));
    ASSERT_TRUE(ecole);
    EXPECT_EQ(ecole->phonetics, QList<DictFile::Phonetic> { ph(QStringLiteral("fr"), QStringLiteral("ekɔl")) });

    // Present as keys but holding no entry.
    EXPECT_FALSE(dict->lookup(QStringLiteral("notab")));
    EXPECT_FALSE(dict->lookup(QStringLiteral("broken")));
}

TEST(DictFile, PhoneticItemsAndSenseFields)
{
    struct Case {
        const char* line;
        QList<DictFile::Phonetic> phonetics;
        QStringList senses;
        QStringList tags;
    };
    const Case cases[] = {
        { "w\tuk:/a/|us:/b/\tx",
            { ph(QStringLiteral("uk"), QStringLiteral("/a/")), ph(QStringLiteral("us"), QStringLiteral("/b/")) },
            { QStringLiteral("x") }, {} },
        { "w\t:/a/\tx", { ph(std::nullopt, QStringLiteral("/a/")) }, { QStringLiteral("x") }, {} },
        { "w\t/a/\tx", {}, { QStringLiteral("x") }, {} },
        { "w\tuk:\tx", { ph(QStringLiteral("uk"), QString()) }, { QStringLiteral("x") }, {} },
        { "w\t||uk:a:b||\tx", { ph(QStringLiteral("uk"), QStringLiteral("a:b")) }, { QStringLiteral("x") }, {} },
        { "w\t\tn. 跑\\nv. 奔跑", {}, { QStringLiteral("n. 跑"), QStringLiteral("v. 奔跑") }, {} },
        { "w\t\t \\n \u3000", {}, {}, {} },
        { "w\t\tx\ta  b", {}, { QStringLiteral("x") }, { QStringLiteral("a"), QStringLiteral("b") } },
        // Only the first three TABs split: the fourth field keeps the rest.
        { "w\t\tx\ta\tb c", {}, { QStringLiteral("x") }, { QStringLiteral("a\tb"), QStringLiteral("c") } },
        { "w\t\tx\t", {}, { QStringLiteral("x") }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto entry = parseLine(QByteArray(c.line));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->word, QStringLiteral("w"));
        EXPECT_EQ(entry->phonetics, c.phonetics);
        EXPECT_EQ(entry->senses, c.senses);
        EXPECT_EQ(entry->tags, c.tags);
    }
}

TEST(DictFile, MalformedLinesHoldNoEntry)
{
    const QByteArray lines[] = {
        QByteArray(), QByteArray("word"), QByteArray("word\tphon"), QByteArray("word\t\tn. \xff"),
        QByteArray("word\t\tn. \xe8\x8b"), // a sequence cut short
        QByteArray("word\t\tn. \xed\xa0\x80"), // an encoded surrogate
        QByteArray("w\xc0\xafrd\t\tn. x"), // an overlong encoding
    };
    for (const QByteArray& line : lines) {
        SCOPED_TRACE(line.toHex().toStdString());
        EXPECT_FALSE(parseLine(line));
    }
    // A BOM is kept as part of the headword, not stripped as a marker.
    const auto bom = parseLine(QByteArray("\xef\xbb\xbfword\t\tx"));
    ASSERT_TRUE(bom);
    EXPECT_EQ(bom->word, QStringLiteral("\uFEFFword"));
}

TEST(DictFile, FirstAndLastLinesWithAndWithoutFinalLineFeed)
{
    for (const QByteArray& tail : { QByteArray("\n"), QByteArray() }) {
        const auto dict = fromText(QByteArray("alpha\t\ta\nbeta\t\tb\ngamma\t\tc") + tail);
        EXPECT_EQ(dict->lookup(QStringLiteral("alpha"))->senses, QStringList { QStringLiteral("a") });
        EXPECT_EQ(dict->lookup(QStringLiteral("gamma"))->senses, QStringList { QStringLiteral("c") });
        EXPECT_TRUE(dict->contains(QStringLiteral("beta")));
        EXPECT_FALSE(dict->contains(QStringLiteral("delta")));
    }
}

TEST(DictFile, PrefixKeysFindOnlyTheirOwnLine)
{
    const auto dict = fromText("run\t\tr\nrunner\t\trr\nrunning\t\trg\n");
    EXPECT_EQ(dict->lookup(QStringLiteral("run"))->senses, QStringList { QStringLiteral("r") });
    EXPECT_EQ(dict->lookup(QStringLiteral("runner"))->senses, QStringList { QStringLiteral("rr") });
    EXPECT_FALSE(dict->contains(QStringLiteral("runn")));
    EXPECT_FALSE(dict->contains(QStringLiteral("ru")));
    EXPECT_FALSE(dict->contains(QStringLiteral("runners")));
}

TEST(DictFile, ByteOrderComparison)
{
    const auto cmp = [](const char* a, const char* b) {
        return DictFile::compare({ a, std::strlen(a) }, { b, std::strlen(b) });
    };
    EXPECT_LT(cmp("run", "runner"), 0);
    EXPECT_GT(cmp("runner", "run"), 0);
    EXPECT_EQ(cmp("run", "run"), 0);
    EXPECT_EQ(cmp("", ""), 0);
    EXPECT_LT(cmp("", "a"), 0);
    EXPECT_GT(cmp("\xc3\xa9", "z"), 0); // é after z: bytes are unsigned
    EXPECT_LT(cmp("Z", "a"), 0);
}

TEST(DictFile, BrokenFilesAnswerWithoutCrashing)
{
    // Empty file: nothing is found.
    EXPECT_FALSE(fromText(QByteArray())->contains(QStringLiteral("a")));

    // Lines out of order: wrong "not found" answers at worst, and a line that
    // happens to sit where the bisection looks is still found.
    const auto unordered = fromText("zebra\t\tz\napple\t\ta\nmango\t\tm\n");
    EXPECT_TRUE(unordered->contains(QStringLiteral("apple")));
    (void)unordered->contains(QStringLiteral("zebra"));

    // A line far longer than the line limit: its neighbours may go missing but
    // every question ends.
    QByteArray longLine = "big\t\t" + QByteArray(100 * 1024, 'x') + "\n";
    const auto huge = fromText("aaa\t\ta\n" + longLine + "zzz\t\tz\n", 4096);
    for (const char* word : { "aaa", "big", "zzz", "mmm", "bigger" }) {
        (void)huge->lookup(QString::fromLatin1(word));
    }
    // With a limit that covers the line, everything is found.
    const auto covered = fromText("aaa\t\ta\n" + longLine + "zzz\t\tz\n", 200 * 1024);
    EXPECT_TRUE(covered->contains(QStringLiteral("aaa")));
    EXPECT_TRUE(covered->contains(QStringLiteral("big")));
    EXPECT_TRUE(covered->contains(QStringLiteral("zzz")));

    // A file cut inside its last line (a truncated multi-byte sequence).
    const auto truncated = fromText("alpha\t\ta\nomega\t\t\xe8\x8b");
    EXPECT_TRUE(truncated->contains(QStringLiteral("omega")));
    EXPECT_FALSE(truncated->lookup(QStringLiteral("omega")));
    EXPECT_TRUE(truncated->lookup(QStringLiteral("alpha")));

    // Only line feeds, only TABs, a lone TAB line.
    for (const QByteArray& bytes : { QByteArray("\n\n\n"), QByteArray("\t\t\t"), QByteArray("\t\n\t\n") }) {
        EXPECT_FALSE(fromText(bytes)->lookup(QStringLiteral("a")));
    }
}

TEST(DictFile, OpensFilesAndReportsReadErrors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("defs.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("one\t\t1\ntwo\t\t2\n");
    file.close();

    const auto opened = DictFile::open(path, 4096);
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)->lookup(QStringLiteral("two"))->senses, QStringList { QStringLiteral("2") });
    EXPECT_EQ((*opened)->maxLineLength(), 4096);

    QFile empty(dir.filePath(QStringLiteral("empty.bin")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const auto openedEmpty = DictFile::open(empty.fileName(), 4096);
    ASSERT_TRUE(openedEmpty);
    EXPECT_FALSE((*openedEmpty)->contains(QStringLiteral("one")));

    const auto missing = DictFile::open(dir.filePath(QStringLiteral("missing.bin")), 4096);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().path, dir.filePath(QStringLiteral("missing.bin")));
    EXPECT_FALSE(missing.error().description().isEmpty());

    // A folder is not a dictionary.
    EXPECT_FALSE(DictFile::open(dir.path(), 4096).has_value());
}
