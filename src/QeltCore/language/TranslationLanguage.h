#pragma once

// The fixed set of languages the system translates between and writes
// rewrites in. The raw value is the language identifier ("zh-Hans", "en", …),
// which is also the stored and JSON form.

#include "QeltCore/Json.h"

#include <QString>
#include <QStringView>

#include <expected>
#include <optional>
#include <span>

namespace qelt
{

enum class TranslationLanguage {
    simplifiedChinese,
    traditionalChinese,
    english,
    japanese,
    korean,
    french,
    german,
    spanish,
    russian,
    portuguese,
    italian,
};

// Every language in declaration order (the order pickers list them in).
std::span<const TranslationLanguage> allTranslationLanguages();

// The language identifier, for example "zh-Hans".
QString rawValue(TranslationLanguage language);
// Identifies the language in lists and pickers: the same text as rawValue.
QString id(TranslationLanguage language);
// The exact identifier (case-sensitive, no trimming); none for any other text.
std::optional<TranslationLanguage> translationLanguageFromRawValue(QStringView raw);

// The Simplified Chinese name, the same whatever the interface language: it is
// what instructions sent to a model contain.
QString promptName(TranslationLanguage language);
// The Chinese name looked up in the core string table for the current locale;
// the Chinese name itself where the table has no entry.
QString displayName(TranslationLanguage language);
// The identifier up to its first "-" ("zh" for "zh-Hans").
QString baseLanguageCode(TranslationLanguage language);
// True for the two Chinese languages only.
bool usesHanScript(TranslationLanguage language);

// JSON form: the identifier as a JSON string.
json::OrderedJson toJson(TranslationLanguage language);
[[nodiscard]] std::expected<TranslationLanguage, QString> translationLanguageFromJson(const json::OrderedJson& value);

} // namespace qelt
