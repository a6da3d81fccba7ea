// The foundation every module stands on: the Unicode helpers, the ICU regex
// wrapper, the log and the user defaults.
#include "common/FullDisk.h"
#include "common/TestEnvironment.h"

#include "QeltCore/IcuRegex.h"
#include "QeltCore/Json.h"
#include "QeltCore/Log.h"
#include "QeltCore/Unicode.h"
#include "QeltCore/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace qelt;

namespace
{

// File modes only bind a process without the right to override them: for the
// life of this guard the calling thread (the test's) gives up root's override
// of read, write and search permissions, so that a mode of 000 means what it
// says whoever runs the suite.
class FileModesBind
{
public:
    FileModesBind()
    {
        if (geteuid() != 0) {
            m_ok = true;
            return;
        }
        if (syscall(SYS_capget, &m_header, m_saved) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = { m_saved[0], m_saved[1] };
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_ok = syscall(SYS_capset, &m_header, reduced) == 0;
        m_restore = m_ok;
    }
    ~FileModesBind()
    {
        if (m_restore) {
            syscall(SYS_capset, &m_header, m_saved);
        }
    }
    FileModesBind(const FileModesBind&) = delete;
    FileModesBind& operator=(const FileModesBind&) = delete;

    bool ok() const
    {
        return m_ok;
    }

private:
    __user_cap_header_struct m_header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct m_saved[2] {};
    bool m_ok = false;
    bool m_restore = false;
};

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

TEST(Unicode, GraphemeClustersAreCharacters)
{
    struct Case {
        QString text;
        qsizetype count;
    };
    const Case cases[] = {
        { QString(), 0 }, { QStringLiteral("abc"), 3 }, { QStringLiteral("a\r\nb"), 3 }, // CR LF is one character
        { QStringLiteral("👍🏽"), 1 }, // emoji with modifier
        { QStringLiteral("👨‍👩‍👧"), 1 }, // ZWJ sequence
        { QStringLiteral("e\u0301"), 1 }, // decomposed accent
        { QStringLiteral("中文"), 2 }, { QString(QChar(0xD800)) + QStringLiteral("x"), 2 }, // lone surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(unicode::graphemeCount(c.text), c.count);
    }
    EXPECT_EQ(unicode::graphemePrefix(QStringLiteral("👍🏽ab"), 2), QStringLiteral("👍🏽a"));
    EXPECT_EQ(unicode::graphemeSuffix(QStringLiteral("ab\r\n"), 1), QStringLiteral("\r\n"));
    EXPECT_EQ(unicode::graphemeSlice(QStringLiteral("a👍🏽b"), 1, 5), QStringLiteral("👍🏽b"));
}

TEST(Unicode, ScalarsPropertiesCaseAndOrder)
{
    const auto s = unicode::scalars(QStringLiteral("a𠀀") + QChar(0xDC00));
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1], 0x20000u);
    EXPECT_EQ(s[2], 0xFFFDu);

    EXPECT_TRUE(unicode::isSpaceSeparator(0x3000));
    EXPECT_TRUE(unicode::isPunctuation(U'，'));
    EXPECT_TRUE(unicode::isSymbol(U'€'));
    EXPECT_TRUE(unicode::isDecimalDigit(U'٣'));
    EXPECT_FALSE(unicode::isDecimalDigit(U'一'));
    EXPECT_TRUE(unicode::hasNumericValue(U'一'));
    EXPECT_TRUE(unicode::isHan(0x20000));

    EXPECT_EQ(unicode::lowercased(QStringLiteral("STRASSE İ")), QStringLiteral("strasse i\u0307"));
    EXPECT_EQ(unicode::caseFolded(QStringLiteral("Straße")), QStringLiteral("strasse"));
    EXPECT_TRUE(unicode::canonicallyEqual(QStringLiteral("é"), QStringLiteral("e\u0301")));
    // UTF-16 order puts U+FF5E after U+1F600's surrogates; scalar order does not.
    EXPECT_LT(unicode::compareScalars(QStringLiteral("～"), QStringLiteral("😀")), 0);
    EXPECT_TRUE(unicode::lessByScalarsAfterNfc(QStringLiteral("A.yml"), QStringLiteral("b.yaml")));
    EXPECT_TRUE(unicode::lessByScalarsAfterNfc(QStringLiteral("rules10"), QStringLiteral("rules2")));
    EXPECT_EQ(unicode::trimmed(QStringLiteral("\u3000 a b\r\n\u2029")), QStringLiteral("a b"));
}

// A field's text as accessibility gives it against what was written into it
// or copied from it: what the accessibility layer adds (Firefox's U+FEFF after
// an emoji, U+FFFC for an embedded object, zero-width marks) and the form of
// line breaks make no difference; any other difference does.
TEST(Unicode, AFieldsTextComparesAsTheFieldHoldsIt)
{
    struct Case {
        const char* name;
        QString shown;
        QString written;
        bool same;
    };
    const QString line = QStringLiteral("你好，世界 🌍 Qelt");
    const Case cases[] = {
        { "U+FEFF after an emoji", QStringLiteral("你好，世界 🌍\uFEFF Qelt"), line, true },
        { "U+FFFC for an embedded object", QStringLiteral("\uFFFC你好，世界 🌍 Qelt"), line, true },
        { "zero-width space and word joiner", QStringLiteral("你好，\u200B世界 🌍\u2060 Qelt"), line, true },
        { "a joined emoji read with its joiner doubled", QStringLiteral("👩\u200D\u200D💻"), QStringLiteral("👩\u200D💻"),
            true },
        { "line breaks in another form", QStringLiteral("第一行\r\n第二行\r第三行\u2029第四行\u2028"),
            QStringLiteral("第一行\n第二行\n第三行\n第四行"), true },
        { "white space around it", QStringLiteral("\n  你好，世界 🌍 Qelt \u3000"), line, true },
        { "a no-break space where the other has a space", QStringLiteral("你好，世界\u00A0🌍 Qelt"), line, true },
        { "a no-break space where the other has none", QStringLiteral("你好，世界 🌍\u00A0 Qelt"), line, false },
        { "a mark where the text has a character", QStringLiteral("你好，世界 \uFEFF Qelt"), line, false },
        { "another emoji", QStringLiteral("你好，世界 🌎\uFEFF Qelt"), line, false },
        { "a character missing", QStringLiteral("你好世界 🌍\uFEFF Qelt"), line, false },
        { "a line break inside that the text does not have", QStringLiteral("你好，世界\n🌍 Qelt"), line, false },
        { "a word more", QStringLiteral("你好，世界 🌍\uFEFF Qelt Qelt"), line, false },
        { "empty against a mark alone", QStringLiteral("\uFEFF"), QString(), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unicode::comparableFieldText(c.shown) == unicode::comparableFieldText(c.written), c.same);
    }
    // A text that needs no change comes back as it is.
    EXPECT_EQ(unicode::comparableFieldText(line), line);
}

// Where a selection's text stands in a field's text as accessibility gives
// it, compared as the field holds it: the one stretch of the field that reads
// as it, or nothing where no one can tell which stretch is meant.
TEST(Unicode, ASelectionIsFoundOnceInItsFieldOrNotAtAll)
{
    using Stretch = std::optional<std::pair<qsizetype, qsizetype>>;
    struct Case {
        const char* name;
        QString field;
        QString part;
        Stretch found;
    };
    const QString field = QStringLiteral("The first line.\nPlease send it by Friday. 🙂\nThe last line.");
    const Case cases[] = {
        { "the line with its emoji", field, QStringLiteral("Please send it by Friday. 🙂"), Stretch({ 16, 28 }) },
        { "the field gives U+FEFF after the emoji", QStringLiteral("The first line.\nPlease send 🙂\uFEFF it.\nEnd."),
            QStringLiteral("Please send 🙂 it."), Stretch({ 16, 19 }) },
        { "the field's line breaks in another form", QStringLiteral("One.\r\nTwo lines\r\nhere.\r\nThree."),
            QStringLiteral("Two lines\nhere."), Stretch({ 6, 16 }) },
        { "the line break copied with the line, the field has it too", field,
            QStringLiteral("Please send it by Friday. 🙂\n"), Stretch({ 16, 29 }) },
        { "white space copied that the field does not have there", field, QStringLiteral("  The first line."),
            Stretch({ 0, 15 }) },
        { "not in the field", field, QStringLiteral("Please send it by Monday."), std::nullopt },
        { "more than once", QStringLiteral("Thanks.\nThanks."), QStringLiteral("Thanks."), std::nullopt },
        { "overlapping itself", QStringLiteral("aaa"), QStringLiteral("aa"), std::nullopt },
        { "nothing but white space", field, QStringLiteral(" \n "), std::nullopt },
        { "a mark where the part has a character", QStringLiteral("send\uFEFFit"), QStringLiteral("send it"),
            std::nullopt },
        { "the field holds a no-break space where the copy has a space",
            QStringLiteral("One.\nPlease send it by\u00A0Friday.\nTwo."), QStringLiteral("Please send it by Friday."),
            Stretch({ 5, 25 }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unicode::findOnceInFieldText(c.field, c.part), c.found);
    }
}

// A selection's text as it was read splits into the white space at either
// end that the read set aside and what goes on between them; an answer put
// between the two keeps that white space where it was, exactly as the field
// holds it.
TEST(Unicode, ASelectionsWhiteSpaceAtEitherEndIsSetAsideAndPutBackAroundTheAnswer)
{
    struct Case {
        const char* name;
        QString read;
        unicode::SetAside split;
        QString written;
    };
    const Case cases[] = {
        { "a line with its line break", QStringLiteral("Please send it.\n"),
            { QString(), QStringLiteral("Please send it."), QStringLiteral("\n") },
            QStringLiteral("Kindly send it.\n") },
        { "a line with the break of another system", QStringLiteral("Please send it.\r\n"),
            { QString(), QStringLiteral("Please send it."), QStringLiteral("\r\n") },
            QStringLiteral("Kindly send it.\r\n") },
        { "a word with the space after it", QStringLiteral("Please "),
            { QString(), QStringLiteral("Please"), QStringLiteral(" ") }, QStringLiteral("Kindly send it. ") },
        { "indented, a no-break space and an ideographic one after", QStringLiteral("  请发送\u00A0\u3000"),
            { QStringLiteral("  "), QStringLiteral("请发送"), QStringLiteral("\u00A0\u3000") },
            QStringLiteral("  Kindly send it.\u00A0\u3000") },
        { "nothing set aside", QStringLiteral("Please send it."),
            { QString(), QStringLiteral("Please send it."), QString() }, QStringLiteral("Kindly send it.") },
        { "paragraphs, the inner line breaks kept in what goes on", QStringLiteral("\nOne.\n\nTwo.\n\n"),
            { QStringLiteral("\n"), QStringLiteral("One.\n\nTwo."), QStringLiteral("\n\n") },
            QStringLiteral("\nKindly send it.\n\n") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unicode::SetAside split = unicode::SetAside::of(c.read);
        EXPECT_EQ(split, c.split);
        EXPECT_EQ(split.before + split.core + split.after, c.read);
        EXPECT_EQ(split.around(QStringLiteral("Kindly send it.")), c.written);
    }
}

TEST(IcuRegex, MatchesWithIcuSemanticsAndUtf16Ranges)
{
    auto regex = IcuRegex::compile(QStringLiteral("straße"), { .caseInsensitive = true });
    ASSERT_TRUE(regex.has_value());
    const QString text = QStringLiteral("😀 STRASSE");
    auto match = regex->firstMatch(text);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->start, 3); // after a surrogate pair and a space
    EXPECT_EQ(match->length, 7);

    auto groups = IcuRegex::compile(QStringLiteral("(a)|(b)"));
    ASSERT_TRUE(groups.has_value());
    auto g = groups->firstMatch(QStringLiteral("b"));
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->groups[0].first, -1);
    EXPECT_EQ(g->groups[1], (std::pair<qsizetype, qsizetype>(0, 1)));

    EXPECT_FALSE(IcuRegex::compile(QStringLiteral("(unclosed")).has_value());
}

TEST(IcuRegex, EscapeQuotesEveryLiteral)
{
    const QString literals[] = { QStringLiteral("a\\Eb.*"), QStringLiteral("C++ (v2) [x] {y} $^|?"),
        QStringLiteral("#x y\n-/"), QStringLiteral("中文\\Q") };
    for (const QString& literal : literals) {
        SCOPED_TRACE(literal.toStdString());
        auto regex = IcuRegex::compile(IcuRegex::escape(literal), { .ignoreWhitespaceAndComments = true });
        ASSERT_TRUE(regex.has_value()) << regex.error().toStdString();
        auto match = regex->firstMatch(QStringLiteral("..") + literal + QStringLiteral(".."));
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(match->start, 2);
        EXPECT_EQ(match->length, literal.size());
    }
}

TEST(IcuRegex, PathologicalPatternTimesOutAsNoMatch)
{
    auto regex = IcuRegex::compile(QStringLiteral("(a+)+$"), { .timeLimit = 20 });
    ASSERT_TRUE(regex.has_value());
    const QString text = QString(40, QLatin1Char('a')) + QStringLiteral("!");
    bool timedOut = false;
    EXPECT_FALSE(regex->firstMatch(text, 0, -1, &timedOut).has_value());
    EXPECT_TRUE(timedOut);
    EXPECT_TRUE(regex->allMatches(text).empty());
}

TEST(IcuRegex, AllMatchesStepsLikeFindAndKeepsWhatCameBeforeATimeOut)
{
    const struct {
        const char* name;
        QString pattern;
        QString text;
        std::vector<std::pair<qsizetype, qsizetype>> expected; // (start, length)
    } cases[] = {
        { "empty matches step over a surrogate pair", QString(), QStringLiteral("a😀b"),
            { { 0, 0 }, { 1, 0 }, { 3, 0 }, { 4, 0 } } },
        { "an empty match may follow a match", QStringLiteral("a*"), QStringLiteral("aab"),
            { { 0, 2 }, { 2, 0 }, { 3, 0 } } },
        { "look-behind sees the text before the step", QStringLiteral("(?<=x)y"), QStringLiteral("xyxy"),
            { { 1, 1 }, { 3, 1 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto regex = IcuRegex::compile(c.pattern);
        ASSERT_TRUE(regex.has_value());
        std::vector<std::pair<qsizetype, qsizetype>> got;
        for (const RegexMatch& match : regex->allMatches(c.text)) {
            got.emplace_back(match.start, match.length);
        }
        EXPECT_EQ(got, c.expected);
    }

    // Each step has the whole limit: many quick matches never add up to a
    // time-out, and a step that times out keeps the matches before it.
    auto regex = IcuRegex::compile(QStringLiteral("x|(a+)+$"), { .timeLimit = 20 });
    ASSERT_TRUE(regex.has_value());
    QString text;
    for (int i = 0; i < 20'000; ++i) {
        text += QStringLiteral("x ");
    }
    bool timedOut = true;
    EXPECT_EQ(regex->allMatches(text, &timedOut).size(), 20'000u);
    EXPECT_FALSE(timedOut);
    text += QString(40, QLatin1Char('a')) + QStringLiteral("!");
    EXPECT_EQ(regex->allMatches(text, &timedOut).size(), 20'000u);
    EXPECT_TRUE(timedOut);
}

TEST(Log, OneTaggedLinePerDiagnostic)
{
    test::LogCapture capture;
    log::write(QStringLiteral("已装载 %1 条规则\n第二行").arg(3));
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_EQ(capture.lines().first(), QStringLiteral("[qelt] 已装载 3 条规则 第二行"));
}

TEST(UserDefaults, TypedValuesPersistAtomically)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Qelt/defaults.json"));
    {
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.boolValue(QStringLiteral("qelt.overlay.hoverHint")).has_value());
        defaults.setBool(QStringLiteral("qelt.overlay.hoverHint"), false);
        defaults.setInteger(QStringLiteral("qelt.history.images.maxBytes"), 0);
        defaults.setData(QStringLiteral("qelt.actions"), QByteArray(R"({"version":1,"items":[]})"));
        defaults.setStringList(
            QStringLiteral("qelt.ocr.languages"), { QStringLiteral("zh-Hans"), QStringLiteral("en-US") });
    }
    UserDefaults reread(path);
    EXPECT_EQ(reread.boolValue(QStringLiteral("qelt.overlay.hoverHint")), std::optional<bool>(false));
    EXPECT_EQ(reread.integer(QStringLiteral("qelt.history.images.maxBytes")), std::optional<qint64>(0));
    EXPECT_EQ(reread.data(QStringLiteral("qelt.actions")), std::optional<QByteArray>(R"({"version":1,"items":[]})"));
    EXPECT_EQ(reread.stringList(QStringLiteral("qelt.ocr.languages"))->size(), 2);
    EXPECT_FALSE(reread.string(QStringLiteral("qelt.overlay.hoverHint")).has_value()); // wrong type reads as absent
    reread.remove(QStringLiteral("qelt.actions"));
    EXPECT_FALSE(UserDefaults(path).contains(QStringLiteral("qelt.actions")));
}

// Test processes run side by side and one after another: a setting one of them
// stores through the standard instance must not be where another starts from.
TEST(UserDefaults, EachTestProcessHasAStandardDocumentOfItsOwn)
{
    const QString shared = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Qelt/defaults.json");
    const QString own = UserDefaults::standardFilePath();
    EXPECT_NE(QFileInfo(own).absoluteFilePath(), QFileInfo(shared).absoluteFilePath());
    EXPECT_TRUE(own.startsWith(QDir::tempPath() + QLatin1Char('/'))) << own.toStdString();

    const QString key = QStringLiteral("qelt.test.processOwn");
    UserDefaults::standard().setBool(key, true);
    EXPECT_TRUE(UserDefaults(own).contains(key));
    EXPECT_FALSE(UserDefaults(shared).contains(key));
    UserDefaults::standard().remove(key);
}

TEST(UserDefaults, UnreadableDocumentStartsEmptyAndIsReplacedOnWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    test::LogCapture capture;
    UserDefaults defaults(path);
    EXPECT_TRUE(defaults.keys().isEmpty());
    EXPECT_TRUE(capture.contains(QStringLiteral("设置文件无法解析")));
    defaults.setString(QStringLiteral("qelt.rewrite.language"), QStringLiteral("en"));
    EXPECT_EQ(UserDefaults(path).string(QStringLiteral("qelt.rewrite.language")),
        std::optional<QString>(QStringLiteral("en")));

    // The unreadable document is kept, byte for byte, beside the new one.
    const QStringList kept = QDir(dir.path()).entryList({ QStringLiteral("defaults.json.unreadable-*") }, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile keptFile(dir.filePath(kept.first()));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), QByteArray("{not json"));
}

TEST(UserDefaults, ASettingsFileThatCannotBeOpenedIsNeverOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    const QByteArray stored = R"({"qelt.rewrite.language":"en","qelt.overlay.hoverHint":false})";
    writeBytes(path, stored);
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    {
        FileModesBind bind;
        ASSERT_TRUE(bind.ok());
        test::LogCapture capture;
        UserDefaults defaults(path);
        EXPECT_TRUE(capture.contains(QStringLiteral("设置文件无法读取")));
        // The run goes on with what it changes in memory; the file keeps the user's values.
        defaults.setString(QStringLiteral("qelt.rewrite.language"), QStringLiteral("ja"));
        EXPECT_EQ(defaults.string(QStringLiteral("qelt.rewrite.language")), std::optional(QStringLiteral("ja")));
    }
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readBytes(path), stored);
}

TEST(UserDefaults, EveryUnreadableDocumentIsKeptAndACopyThatFailsKeepsTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    auto kept = [&] {
        QList<QByteArray> contents;
        for (const QString& name :
            QDir(dir.path()).entryList({ QStringLiteral("defaults.json.unreadable-*") }, QDir::Files, QDir::Name)) {
            contents.append(readBytes(dir.filePath(name)));
        }
        return contents;
    };

    // Two unreadable documents within the same second: both are kept.
    writeBytes(path, "{first");
    UserDefaults(path).setBool(QStringLiteral("qelt.a"), true);
    writeBytes(path, "{second");
    UserDefaults(path).setBool(QStringLiteral("qelt.a"), true);
    EXPECT_EQ(kept().size(), 2);
    EXPECT_TRUE(kept().contains("{first"));
    EXPECT_TRUE(kept().contains("{second"));

    // No copy can be made (the folder is read-only): the log says so and the
    // document stays as it is.
    writeBytes(path, "{third");
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    {
        FileModesBind bind;
        ASSERT_TRUE(bind.ok());
        test::LogCapture capture;
        UserDefaults defaults(path);
        EXPECT_TRUE(capture.contains(QStringLiteral("没能另存")));
        EXPECT_FALSE(capture.contains(QStringLiteral("原文件留在")));
        defaults.setBool(QStringLiteral("qelt.a"), true);
    }
    ASSERT_TRUE(
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    EXPECT_EQ(readBytes(path), QByteArray("{third"));
    EXPECT_EQ(kept().size(), 2);
}

TEST(UserDefaults, AChangeOnAFullDiskKeepsTheDocumentAndTellsTheUserOnce)
{
    test::FullDisk disk;
    ASSERT_TRUE(disk.ok());
    SCOPED_TRACE("full disk made with " + disk.how().toStdString());
    const QString path = disk.path() + QStringLiteral("/Qelt/defaults.json");
    const QString language = QStringLiteral("qelt.rewrite.language");
    {
        UserDefaults defaults(path);
        defaults.setString(language, QStringLiteral("en"));
        defaults.setBool(QStringLiteral("qelt.overlay.hoverHint"), false);
    }
    const QByteArray before = readBytes(path);
    ASSERT_FALSE(before.isEmpty());

    disk.fill();
    QStringList notices;
    {
        test::LogCapture capture;
        UserDefaults defaults(path);
        defaults.setNoticeHandler([&](const QString& notice) { notices << notice; });
        defaults.setString(language, QStringLiteral("ja"));
        defaults.setBool(QStringLiteral("qelt.history.enabled"), true);
        defaults.remove(QStringLiteral("qelt.overlay.hoverHint"));
        // The run goes on with its changes in memory.
        EXPECT_EQ(defaults.string(language), std::optional(QStringLiteral("ja")));
        EXPECT_TRUE(capture.contains(QStringLiteral("设置文件无法写入，原文件保持不变")));
    }
    EXPECT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(QDir(disk.path() + QStringLiteral("/Qelt")).entryList(QDir::Files),
        QStringList { QStringLiteral("defaults.json") });

    // The next launch finds every setting and nothing to tell.
    disk.release();
    UserDefaults next(path);
    EXPECT_EQ(next.string(language), std::optional(QStringLiteral("en")));
    EXPECT_EQ(next.boolValue(QStringLiteral("qelt.overlay.hoverHint")), std::optional(false));
    EXPECT_TRUE(next.pendingNotices().isEmpty());
}

TEST(UserDefaults, ADocumentThatCannotBeReadIsToldOnceWithWhereItsCopyIs)
{
    const QByteArray good = R"({"qelt.rewrite.language": "en", "qelt.services": "{\"items\":[]}"})";
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        { "a byte that is not UTF-8 outside any text",
            QByteArray(good).replace(", \"qelt.services", ",\xff \"qelt.services") },
        { "cut short", good.left(good.size() / 2) },
        { "empty", QByteArray() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        writeBytes(path, c.bytes);
        UserDefaults defaults(path);
        EXPECT_TRUE(defaults.keys().isEmpty());
        const QStringList kept
            = QDir(dir.path()).entryList({ QStringLiteral("defaults.json.unreadable-*") }, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readBytes(dir.filePath(kept.first())), c.bytes);

        // Pending until the application can show it, then handed over once.
        ASSERT_EQ(defaults.pendingNotices().size(), 1);
        QStringList notices;
        defaults.setNoticeHandler([&](const QString& notice) { notices << notice; });
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.first().contains(QStringLiteral("设置文件无法读取"))) << notices.first().toStdString();
        EXPECT_TRUE(notices.first().contains(dir.filePath(kept.first()))) << notices.first().toStdString();
        EXPECT_TRUE(defaults.pendingNotices().isEmpty());
        defaults.setBool(QStringLiteral("qelt.a"), true);
        EXPECT_EQ(notices.size(), 1);
    }
}

// A document whose only damage is bytes that are not UTF-8 (one text saved
// in another encoding) keeps every setting: each such byte reads as U+FFFD.
// The file stays as it is until a change is saved; its bytes are kept in one
// copy, however often it is read, and the user is told where.
TEST(UserDefaults, BytesThatAreNotUtf8AreReplacedAndEverySettingSurvives)
{
    const QByteArray services = R"({\"items\":[{\"name\":\"Loopback\"}]})";
    const struct {
        const char* name;
        QByteArray bytes;
        QString language;
        QString services;
    } cases[] = {
        { "in a text", "{\"qelt.rewrite.language\": \"e\xffn\", \"qelt.services\": \"" + services + "\"}",
            QStringLiteral("e\uFFFDn"), QStringLiteral(R"({"items":[{"name":"Loopback"}]})") },
        { "in a document kept as text",
            "{\"qelt.rewrite.language\": \"en\", \"qelt.services\": \""
                + QByteArray(services).replace("Loopback",
                    "Loop\xfe\xfe"
                    "back")
                + "\"}",
            QStringLiteral("en"), QStringLiteral("{\"items\":[{\"name\":\"Loop\uFFFD\uFFFDback\"}]}") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        writeBytes(path, c.bytes);
        const auto copies
            = [&] { return QDir(dir.path()).entryList({ QStringLiteral("defaults.json.unreadable-*") }, QDir::Files); };
        for (int launch = 0; launch < 2; ++launch) {
            SCOPED_TRACE(launch);
            UserDefaults defaults(path);
            EXPECT_EQ(defaults.string(QStringLiteral("qelt.rewrite.language")), std::optional(c.language));
            EXPECT_EQ(defaults.string(QStringLiteral("qelt.services")), std::optional(c.services));
            EXPECT_EQ(readBytes(path), c.bytes);
            ASSERT_EQ(copies().size(), 1);
            EXPECT_EQ(readBytes(dir.filePath(copies().first())), c.bytes);
            const QStringList notices = defaults.pendingNotices();
            ASSERT_EQ(notices.size(), 1);
            EXPECT_TRUE(notices.first().contains(dir.filePath(copies().first()))) << notices.first().toStdString();
        }

        UserDefaults defaults(path);
        defaults.setBool(QStringLiteral("qelt.a"), true);
        EXPECT_EQ(copies().size(), 1);
        const UserDefaults saved(path);
        EXPECT_EQ(saved.string(QStringLiteral("qelt.rewrite.language")), std::optional(c.language));
        EXPECT_EQ(saved.string(QStringLiteral("qelt.services")), std::optional(c.services));
        EXPECT_EQ(saved.boolValue(QStringLiteral("qelt.a")), std::optional(true));
        EXPECT_TRUE(saved.pendingNotices().isEmpty());
    }
}

TEST(UserDefaults, StoredNumbersOutsideTheIntegerRangeAreUnreadable)
{
    const struct {
        const char* stored;
        std::optional<qint64> read;
    } cases[] = {
        { "9223372036854775807", std::numeric_limits<qint64>::max() },
        { "-9223372036854775808", std::numeric_limits<qint64>::min() },
        { "9223372036854775808", std::nullopt },
        { "18446744073709551615", std::nullopt },
        { "9.2233720368547758e18", std::nullopt },
        { "-9.3e18", std::nullopt },
        { "1e300", std::nullopt },
        { "-1e300", std::nullopt },
        { "9.2233720368547748e18", qint64(9223372036854774784) },
        { "-2.5", qint64(-2) },
        { "3.9", qint64(3) },
        { "true", qint64(1) },
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        writeBytes(path, QByteArray(R"({"qelt.n": )") + c.stored + "}");
        EXPECT_EQ(UserDefaults(path).integer(QStringLiteral("qelt.n")), c.read);
    }
}

TEST(Json, StoredJsonNestedTooDeepIsUnreadable)
{
    const struct {
        const char* name;
        QByteArray bytes;
        bool readable;
    } cases[] = {
        { "as deep as allowed", nested(json::maxDepth), true },
        { "one level deeper", nested(json::maxDepth + 1), false },
        { "60,000 arrays", nested(60'000), false },
        { "objects count too", QByteArray(200, '{').replace("{", "{\"a\":") + "1" + QByteArray(200, '}'), false },
        { "brackets inside strings do not count", "[\"" + QByteArray(10'000, '[') + "\\\"{\"]", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json::parse(c.bytes).has_value(), c.readable);
    }
}

TEST(UserDefaults, ASettingsFileNestedTooDeepIsUnreadableAndKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    const QByteArray deep = "{\"qelt.x\":" + nested(100'000) + "}";
    writeBytes(path, deep);
    test::LogCapture capture;
    UserDefaults defaults(path);
    EXPECT_TRUE(capture.contains(QStringLiteral("设置文件无法解析")));
    defaults.setBool(QStringLiteral("qelt.a"), true);
    EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("qelt.a")), std::optional(true));
    const QStringList kept = QDir(dir.path()).entryList({ QStringLiteral("defaults.json.unreadable-*") }, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readBytes(dir.filePath(kept.first())), deep);
}
