#include "QeltCore/language/TranslationPreference.h"

namespace qelt
{

TranslationPreference TranslationPreference::defaultPreference()
{
    return { TranslationLanguage::simplifiedChinese, TranslationLanguage::english };
}

TranslationLanguage TranslationPreference::target(TranslationLanguage source) const
{
    return baseLanguageCode(source) == baseLanguageCode(primary) ? secondary : primary;
}

json::OrderedJson TranslationPreference::toJson() const
{
    json::OrderedJson object = json::OrderedJson::object();
    object["primary"] = qelt::toJson(primary);
    object["secondary"] = qelt::toJson(secondary);
    return object;
}

std::expected<TranslationPreference, QString> TranslationPreference::fromJson(const json::OrderedJson& value)
{
    if (!value.is_object()) {
        return std::unexpected(QStringLiteral("translation preference: expected an object"));
    }
    TranslationPreference preference;
    for (auto [key, field] :
        { std::pair { "primary", &preference.primary }, std::pair { "secondary", &preference.secondary } }) {
        const auto it = value.find(key);
        if (it == value.end()) {
            return std::unexpected(
                QStringLiteral("translation preference: missing \"%1\"").arg(QLatin1StringView(key)));
        }
        auto language = translationLanguageFromJson(*it);
        if (!language) {
            return std::unexpected(language.error());
        }
        *field = *language;
    }
    return preference;
}

} // namespace qelt
