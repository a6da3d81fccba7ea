#pragma once

// The user's preferred pair of languages, which decides the direction of every
// translation: text in the primary language goes into the secondary one, text
// in any other language into the primary one.

#include "QeltCore/Json.h"
#include "QeltCore/language/TranslationLanguage.h"

#include <QString>

#include <expected>

namespace qelt
{

struct TranslationPreference {
    TranslationLanguage primary = TranslationLanguage::simplifiedChinese; // the user's own language
    TranslationLanguage secondary = TranslationLanguage::english; // where primary-language text goes

    // Simplified Chinese and English.
    static TranslationPreference defaultPreference();

    // The language text in `source` is translated into; compares base language
    // codes, so either Chinese variant counts as a Chinese primary.
    TranslationLanguage target(TranslationLanguage source) const;

    // {"primary":"zh-Hans","secondary":"en"}; both keys required when read.
    json::OrderedJson toJson() const;
    [[nodiscard]] static std::expected<TranslationPreference, QString> fromJson(const json::OrderedJson& value);

    bool operator==(const TranslationPreference&) const = default;
};

} // namespace qelt
