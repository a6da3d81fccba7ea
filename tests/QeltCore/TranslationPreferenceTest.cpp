// Translation languages, the preferred pair and the direction it gives.
#include "QeltCore/language/TranslationLanguage.h"
#include "QeltCore/language/TranslationPreference.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace qelt;
using L = TranslationLanguage;

TEST(TranslationLanguage, TableInDeclarationOrder)
{
    struct Row {
        L language;
        const char* identifier;
        const char* promptName;
        const char* base;
        bool han;
    };
    const Row rows[] = {
        { L::simplifiedChinese, "zh-Hans", "简体中文", "zh", true },
        { L::traditionalChinese, "zh-Hant", "繁体中文", "zh", true },
        { L::english, "en", "英语", "en", false },
        { L::japanese, "ja", "日语", "ja", false },
        { L::korean, "ko", "韩语", "ko", false },
        { L::french, "fr", "法语", "fr", false },
        { L::german, "de", "德语", "de", false },
        { L::spanish, "es", "西班牙语", "es", false },
        { L::russian, "ru", "俄语", "ru", false },
        { L::portuguese, "pt", "葡萄牙语", "pt", false },
        { L::italian, "it", "意大利语", "it", false },
    };
    const auto all = allTranslationLanguages();
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.identifier);
        EXPECT_EQ(all[i], row.language);
        EXPECT_EQ(rawValue(row.language), QString::fromLatin1(row.identifier));
        EXPECT_EQ(id(row.language), QString::fromLatin1(row.identifier));
        EXPECT_EQ(promptName(row.language), QString::fromUtf8(row.promptName));
        EXPECT_EQ(baseLanguageCode(row.language), QString::fromLatin1(row.base));
        EXPECT_EQ(usesHanScript(row.language), row.han);
        EXPECT_EQ(translationLanguageFromRawValue(QString::fromLatin1(row.identifier)), row.language);
        EXPECT_EQ(json::dump(toJson(row.language)), QByteArray("\"") + row.identifier + "\"");
        EXPECT_EQ(translationLanguageFromJson(toJson(row.language)), row.language);
        // No table installed: the Chinese name itself.
        EXPECT_EQ(displayName(row.language), promptName(row.language));
    }
}

namespace
{

// Stands in for a compiled English table that knows one name.
class OneNameTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (QByteArray(context) == "QeltCore" && QString::fromUtf8(sourceText) == QStringLiteral("日语")) {
            return QStringLiteral("Japanese");
        }
        return {};
    }
    bool isEmpty() const override
    {
        return false;
    }
};

} // namespace

TEST(TranslationLanguage, DisplayNameComesFromTheCoreStringTable)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    OneNameTranslator translator;
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(displayName(L::japanese), QStringLiteral("Japanese"));
    EXPECT_EQ(promptName(L::japanese), QStringLiteral("日语"));
    // No entry: the Chinese name.
    EXPECT_EQ(displayName(L::korean), QStringLiteral("韩语"));
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(displayName(L::japanese), QStringLiteral("日语"));
}

TEST(TranslationLanguage, UnknownIdentifiersGiveNoLanguage)
{
    for (const char* raw : { "zh", "EN", "zh-hans", " en", "en ", "", "zh_Hans", "english" }) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(translationLanguageFromRawValue(QString::fromLatin1(raw)), std::nullopt);
        EXPECT_FALSE(translationLanguageFromJson(json::OrderedJson(std::string(raw))).has_value());
    }
    for (const char* text : { "1", "null", "true", "[\"en\"]", "{\"en\":1}" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(translationLanguageFromJson(*json::parse(QByteArray(text))).has_value());
    }
}

TEST(TranslationPreference, TargetComparesBaseLanguageCodes)
{
    struct Case {
        L primary;
        L secondary;
        L source;
        L expected;
    };
    const Case cases[] = {
        { L::simplifiedChinese, L::english, L::english, L::simplifiedChinese },
        { L::simplifiedChinese, L::english, L::japanese, L::simplifiedChinese },
        { L::simplifiedChinese, L::english, L::simplifiedChinese, L::english },
        { L::simplifiedChinese, L::english, L::traditionalChinese, L::english },
        { L::english, L::simplifiedChinese, L::english, L::simplifiedChinese },
        { L::english, L::simplifiedChinese, L::french, L::english },
        { L::simplifiedChinese, L::traditionalChinese, L::traditionalChinese, L::traditionalChinese },
        { L::simplifiedChinese, L::traditionalChinese, L::english, L::simplifiedChinese },
        { L::traditionalChinese, L::english, L::simplifiedChinese, L::english },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.primary).toStdString() + ">" + rawValue(c.secondary).toStdString() + " from "
            + rawValue(c.source).toStdString());
        EXPECT_EQ((TranslationPreference { c.primary, c.secondary }.target(c.source)), c.expected);
    }
    const TranslationPreference german { L::german, L::german };
    for (L source : allTranslationLanguages()) {
        EXPECT_EQ(german.target(source), L::german);
    }
    EXPECT_EQ(TranslationPreference::defaultPreference(), (TranslationPreference { L::simplifiedChinese, L::english }));
}

TEST(TranslationPreference, JsonForm)
{
    EXPECT_EQ(json::dump(TranslationPreference::defaultPreference().toJson()),
        QByteArray(R"({"primary":"zh-Hans","secondary":"en"})"));
    const auto decoded = TranslationPreference::fromJson(*json::parse(R"({"secondary":"en","primary":"ja","x":1})"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, (TranslationPreference { L::japanese, L::english }));

    for (const char* text : { R"({"primary":"en"})", R"({"secondary":"en"})", R"({})", R"([])", R"("en")",
             R"({"primary":"zh","secondary":"en"})", R"({"primary":"en","secondary":null})",
             R"({"primary":"en","secondary":7})" }) {
        SCOPED_TRACE(text);
        const auto result = TranslationPreference::fromJson(*json::parse(QByteArray(text)));
        EXPECT_FALSE(result.has_value());
    }
}
