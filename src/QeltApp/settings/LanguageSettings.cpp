#include "QeltApp/settings/LanguageSettings.h"

#include "QeltApp/settings/SettingsKeys.h"
#include "QeltCore/Json.h"
#include "QeltPlatform/capture/ScreenOCR.h"

#include <QRegularExpression>

namespace qelt
{

namespace TranslationSetting
{

TranslationPreference load(const UserDefaults& defaults)
{
    if (const auto data = defaults.data(SettingsKeys::translationLanguages)) {
        if (const auto parsed = json::parse(*data)) {
            if (auto preference = TranslationPreference::fromJson(*parsed)) {
                return *preference;
            }
        }
    }
    return TranslationPreference::defaultPreference();
}

void save(const TranslationPreference& preference, UserDefaults& defaults)
{
    defaults.setData(SettingsKeys::translationLanguages, json::dump(preference.toJson()));
}

} // namespace TranslationSetting

namespace RewriteLanguageSetting
{

TranslationLanguage load(const UserDefaults& defaults)
{
    if (const auto text = defaults.string(SettingsKeys::rewriteLanguage)) {
        if (const auto language = translationLanguageFromRawValue(*text)) {
            return *language;
        }
    }
    return TranslationLanguage::english;
}

} // namespace RewriteLanguageSetting

namespace OCRLanguageSetting
{

const QStringList& defaultLanguages()
{
    static const QStringList languages { QStringLiteral("zh-Hans"), QStringLiteral("en-US") };
    return languages;
}

QStringList sanitize(const QStringList& codes, const QStringList& supported)
{
    QStringList kept;
    for (const QString& code : codes) {
        if (supported.contains(code)) {
            kept.append(code);
        }
    }
    return kept.isEmpty() ? defaultLanguages() : kept;
}

QStringList load(const Sanitizer& sanitizer, const UserDefaults& defaults)
{
    QStringList codes = defaults.stringList(SettingsKeys::ocrLanguages).value_or(defaultLanguages());
    // Vietnamese was once stored with a region that does not exist.
    codes.replaceInStrings(QRegularExpression(QStringLiteral("^vi-VT$")), QStringLiteral("vi-VN"));
    return sanitizer(codes);
}

QStringList load(const UserDefaults& defaults)
{
    return load([](const QStringList& codes) { return ScreenOCR::sanitize(codes); }, defaults);
}

} // namespace OCRLanguageSetting

} // namespace qelt
