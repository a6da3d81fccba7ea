#pragma once

// The language a selection is written in, as far as character classes tell.
// Rules name it in their language condition, so its raw texts are stable.

#include <QString>
#include <QStringView>

#include <optional>

namespace qelt
{

enum class SelectionLanguage {
    zh, // mostly CJK script
    en, // almost only Latin letters
    mixed, // both CJK and Latin letters, neither dominant
    other, // anything else, including texts without letters
};

// "zh", "en", "mixed" or "other".
QString rawValue(SelectionLanguage language);
// The case whose raw text equals the given text exactly; none for any other text.
std::optional<SelectionLanguage> selectionLanguageFromRawValue(QStringView raw);

} // namespace qelt
