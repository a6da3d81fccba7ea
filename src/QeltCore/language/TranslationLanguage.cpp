#include "QeltCore/language/TranslationLanguage.h"

#include "QeltCore/Strings.h"

#include <array>

namespace qelt
{

namespace
{

struct LanguageRow {
    TranslationLanguage language;
    const char16_t* identifier;
    const char* promptName; // UTF-8, also the string-table key
};

// Declaration order; the identifiers and Chinese names are stored and sent as
// they stand here.
constexpr std::array<LanguageRow, 11> kRows { {
    { TranslationLanguage::simplifiedChinese, u"zh-Hans", "简体中文" },
    { TranslationLanguage::traditionalChinese, u"zh-Hant", "繁体中文" },
    { TranslationLanguage::english, u"en", "英语" },
    { TranslationLanguage::japanese, u"ja", "日语" },
    { TranslationLanguage::korean, u"ko", "韩语" },
    { TranslationLanguage::french, u"fr", "法语" },
    { TranslationLanguage::german, u"de", "德语" },
    { TranslationLanguage::spanish, u"es", "西班牙语" },
    { TranslationLanguage::russian, u"ru", "俄语" },
    { TranslationLanguage::portuguese, u"pt", "葡萄牙语" },
    { TranslationLanguage::italian, u"it", "意大利语" },
} };

constexpr std::array<TranslationLanguage, 11> kAll = [] {
    std::array<TranslationLanguage, 11> all {};
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        all[i] = kRows[i].language;
    }
    return all;
}();

const LanguageRow& rowOf(TranslationLanguage language)
{
    return kRows[static_cast<std::size_t>(language)];
}

// Listed for lupdate: displayName looks these names up at run time.
[[maybe_unused]] void namesForTheStringTable()
{
    TrCore::tr("简体中文");
    TrCore::tr("繁体中文");
    TrCore::tr("英语");
    TrCore::tr("日语");
    TrCore::tr("韩语");
    TrCore::tr("法语");
    TrCore::tr("德语");
    TrCore::tr("西班牙语");
    TrCore::tr("俄语");
    TrCore::tr("葡萄牙语");
    TrCore::tr("意大利语");
}

} // namespace

std::span<const TranslationLanguage> allTranslationLanguages()
{
    return kAll;
}

QString rawValue(TranslationLanguage language)
{
    return QString::fromUtf16(rowOf(language).identifier);
}

QString id(TranslationLanguage language)
{
    return rawValue(language);
}

std::optional<TranslationLanguage> translationLanguageFromRawValue(QStringView raw)
{
    for (const LanguageRow& row : kRows) {
        if (raw == QStringView(row.identifier)) {
            return row.language;
        }
    }
    return std::nullopt;
}

QString promptName(TranslationLanguage language)
{
    return QString::fromUtf8(rowOf(language).promptName);
}

QString displayName(TranslationLanguage language)
{
    return TrCore::tr(rowOf(language).promptName);
}

QString baseLanguageCode(TranslationLanguage language)
{
    const QString identifier = rawValue(language);
    const qsizetype dash = identifier.indexOf(u'-');
    return dash < 0 ? identifier : identifier.first(dash);
}

bool usesHanScript(TranslationLanguage language)
{
    return language == TranslationLanguage::simplifiedChinese || language == TranslationLanguage::traditionalChinese;
}

json::OrderedJson toJson(TranslationLanguage language)
{
    return json::str(rawValue(language));
}

std::expected<TranslationLanguage, QString> translationLanguageFromJson(const json::OrderedJson& value)
{
    if (!value.is_string()) {
        return std::unexpected(QStringLiteral("translation language: expected a string"));
    }
    const QString raw = json::qstr(value.get_ref<const std::string&>());
    if (auto language = translationLanguageFromRawValue(raw)) {
        return *language;
    }
    return std::unexpected(QStringLiteral("translation language: unknown identifier \"%1\"").arg(raw));
}

} // namespace qelt
