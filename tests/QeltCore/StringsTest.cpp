// String tables: the compiled English table of the core module, the Chinese
// fallback, and the translation sources every module's table is built from.
#include "QeltCore/Strings.h"
#include "QeltCore/language/TranslationLanguage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <set>

using namespace qelt;

namespace
{

class Strings : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Other suites in this executable expect the Chinese sources.
        strings::removeTranslations();
    }
};

} // namespace

TEST_F(Strings, EnglishTableTranslatesCoreTexts)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral(":/i18n/QeltCore_en.qm")))
        << "the compiled core table is not in the executable's resources";
    ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));

    struct Case {
        QString shown;
        QString english;
    };
    const Case cases[] = {
        { TrCore::tr("翻译"), QStringLiteral("Translate") },
        { TrCore::tr("压缩成要点"), QStringLiteral("Condense to key points") },
        { displayName(TranslationLanguage::japanese), QStringLiteral("Japanese") },
        // Arguments go into the translated pattern, translated pieces into them.
        { TrCore::tr("应为%1，实际是%2").arg(TrCore::tr("列表"), TrCore::tr("映射")),
            QStringLiteral("Expected a list, but found a mapping") },
        { TrCore::tr("第 %1 行第 %2 列").arg(3).arg(14), QStringLiteral("line 3, column 14") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english.toStdString());
        EXPECT_EQ(c.shown, c.english);
    }
}

TEST_F(Strings, TextWithoutTranslationShowsItsChineseSource)
{
    ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
    EXPECT_EQ(TrCore::tr("这句话没有英文译文"), QStringLiteral("这句话没有英文译文"));
    EXPECT_EQ(TrCore::tr("缺少 %1").arg(QStringLiteral("x")), QStringLiteral("缺少 x"));
    // A key is looked up only in its own module's table.
    EXPECT_EQ(TrDict::tr("翻译"), QStringLiteral("翻译"));
    EXPECT_EQ(TrCore::tr("翻译"), QStringLiteral("Translate"));
}

TEST_F(Strings, RemovingTheTablesRestoresChinese)
{
    ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
    // Installing again replaces the tables instead of stacking a second set.
    ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
    ASSERT_EQ(TrCore::tr("改写"), QStringLiteral("Rewrite"));
    strings::removeTranslations();
    EXPECT_EQ(TrCore::tr("改写"), QStringLiteral("改写"));
    EXPECT_EQ(displayName(TranslationLanguage::japanese), QStringLiteral("日语"));
    // Removing twice is harmless.
    strings::removeTranslations();
    EXPECT_EQ(TrCore::tr("改写"), QStringLiteral("改写"));
}

TEST_F(Strings, LanguagesWithoutATableShowChinese)
{
    for (const char* language : { "zh-Hans", "zh-Hant", "", "fr" }) {
        SCOPED_TRACE(language);
        // A Chinese (or unknown) interface language also drops an English table
        // installed before it.
        ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
        EXPECT_FALSE(strings::installTranslations(QString::fromUtf8(language)));
        EXPECT_EQ(TrCore::tr("更多"), QStringLiteral("更多"));
    }
}

// Qt's own texts (a file dialog's labels, a message box's standard buttons)
// follow the interface language: Chinese for a Chinese interface, Qt's English
// for an English one, whatever language was installed before.
TEST_F(Strings, QtsOwnTextsFollowTheInterfaceLanguage)
{
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    struct Case {
        const char* language;
        const char* cancel;
        const char* lookIn;
    };
    const Case cases[] = {
        { "zh-Hans", "取消", "查找范围：" },
        { "en", "Cancel", "Look in:" },
        { "zh-Hans", "取消", "查找范围：" },
        { "", "Cancel", "Look in:" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        strings::installTranslations(QString::fromUtf8(c.language));
        EXPECT_EQ(cancel(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(lookIn(), QString::fromUtf8(c.lookIn));
    }
    strings::installTranslations(QStringLiteral("zh-Hans"));
    strings::removeTranslations();
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
}

namespace
{

std::set<int> placeholders(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("%L?(\\d{1,2})"));
    std::set<int> found;
    for (const auto& match : pattern.globalMatch(text)) {
        found.insert(match.captured(1).toInt());
    }
    return found;
}

} // namespace

// The tables are edited by hand: a translation that drops or invents a
// placeholder would make arg() fill the wrong slot or leave "%1" on screen.
TEST(StringTables, TranslationsKeepTheirSourcesPlaceholders)
{
    const QDir folder(QStringLiteral(QELT_SOURCE_DIR "/i18n"));
    const QStringList files = folder.entryList({ QStringLiteral("*_en.ts") }, QDir::Files);
    ASSERT_TRUE(files.contains(QStringLiteral("QeltCore_en.ts")));
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString module = name.section(QLatin1Char('_'), 0, 0);
        QXmlStreamReader xml(&file);
        QString context;
        QString source;
        bool numerus = false;
        int messages = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            const auto element = xml.name();
            if (element == QLatin1String("TS")) {
                EXPECT_EQ(xml.attributes().value(QLatin1String("language")), QLatin1String("en"));
            } else if (element == QLatin1String("name")) {
                context = xml.readElementText();
                // Each module's texts live in its own context, so the tables
                // of two modules never answer for each other's keys.
                EXPECT_EQ(context, module);
            } else if (element == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (element == QLatin1String("message")) {
                numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            } else if (element == QLatin1String("translation")) {
                ++messages;
                const QString type = xml.attributes().value(QLatin1String("type")).toString();
                // A counted text holds one form for each plural the language
                // has (English: one and many); each keeps the placeholders.
                QStringList forms;
                if (numerus) {
                    while (xml.readNextStartElement()) {
                        EXPECT_EQ(xml.name(), QLatin1String("numerusform"));
                        forms.append(xml.readElementText());
                    }
                } else {
                    forms.append(xml.readElementText());
                }
                SCOPED_TRACE(source.toStdString());
                if (type == QLatin1String("unfinished")) {
                    continue;
                }
                EXPECT_NE(type, QLatin1String("obsolete"));
                EXPECT_EQ(forms.size(), numerus ? 2 : 1);
                for (const QString& translation : forms) {
                    EXPECT_FALSE(translation.isEmpty());
                    EXPECT_EQ(placeholders(translation), placeholders(source));
                }
            }
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        if (module == QLatin1String("QeltCore")) {
            EXPECT_GT(messages, 0);
        }
    }
}

// A term is written one way in each language, wherever it shows: the tray's
// warning, the settings' field and its notes, the service errors. The Chinese
// texts write the key as the settings' field names it ("API Key"), the
// English ones as a word of the sentence ("API key").
TEST(StringTables, TheKeyIsWrittenOneWayInEachLanguage)
{
    static const QRegularExpression term(QStringLiteral("api\\s*key"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression element(
        QStringLiteral("<(source|translation)[^>]*>(.*?)</\\1>"), QRegularExpression::DotMatchesEverythingOption);
    const QDir folder(QStringLiteral(QELT_SOURCE_DIR "/i18n"));
    int seen = 0;
    for (const QString& name : folder.entryList({ QStringLiteral("*_en.ts") }, QDir::Files)) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString table = QString::fromUtf8(file.readAll());
        for (auto texts = element.globalMatch(table); texts.hasNext();) {
            const QRegularExpressionMatch text = texts.next();
            const bool chinese = text.captured(1) == QLatin1String("source");
            for (auto terms = term.globalMatch(text.captured(2)); terms.hasNext(); ++seen) {
                EXPECT_EQ(terms.next().captured(), chinese ? QStringLiteral("API Key") : QStringLiteral("API key"))
                    << name.toStdString() << ": " << text.captured(2).toStdString();
            }
        }
    }
    EXPECT_GT(seen, 0);
}
