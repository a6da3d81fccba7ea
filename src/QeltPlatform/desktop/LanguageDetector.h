#pragma once

// The language of a text read through accessibility: the character-class
// heuristic first, and for what it cannot place, the language recogniser
// (CLD2). Never answers `mixed` from the recogniser.

#include "QeltCore/context/SelectionLanguage.h"
#include "QeltCore/text/SentenceDiff.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qelt
{

namespace LanguageDetector
{

SelectionLanguage detect(const QString& text);
// The recogniser's dominant language code ("en", "zh", "zh-Hant", "ja" …), or
// nothing when it finds none.
std::optional<QString> languageCode(const QString& text);

} // namespace LanguageDetector

// Sentences by the ICU sentence rules, trimmed, the empty ones dropped.
class NLSentenceTokenizer final : public SentenceTokenizing
{
public:
    QStringList sentences(QStringView text) const override;
};

} // namespace qelt
