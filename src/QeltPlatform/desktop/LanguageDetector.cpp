#include "QeltPlatform/desktop/LanguageDetector.h"

#include "QeltCore/Unicode.h"
#include "QeltCore/context/LanguageHeuristic.h"

// The recogniser's header uses FILE without including its declaration.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>
#include <unicode/brkiter.h>

#include <memory>

namespace qelt
{

namespace
{
// The language with the largest share of the text. (The recogniser's own
// summary answers English for a text without any letters.)
CLD2::Language recognise(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    CLD2::Language top[3] = { CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE };
    int percent[3] = { 0, 0, 0 };
    int textBytes = 0;
    bool reliable = false;
    CLD2::DetectLanguageSummary(utf8.constData(), int(utf8.size()), true, top, percent, &textBytes, &reliable);
    return textBytes > 0 && percent[0] > 0 ? top[0] : CLD2::UNKNOWN_LANGUAGE;
}
} // namespace

namespace LanguageDetector
{

SelectionLanguage detect(const QString& text)
{
    const auto heuristic = LanguageHeuristic::detect(text);
    if (heuristic != SelectionLanguage::other) {
        return heuristic;
    }
    switch (recognise(text)) {
    case CLD2::CHINESE:
    case CLD2::CHINESE_T:
        return SelectionLanguage::zh;
    case CLD2::ENGLISH:
        return SelectionLanguage::en;
    default:
        return SelectionLanguage::other;
    }
}

std::optional<QString> languageCode(const QString& text)
{
    const auto language = recognise(text);
    if (language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE) {
        return std::nullopt;
    }
    return QString::fromLatin1(CLD2::LanguageCode(language));
}

} // namespace LanguageDetector

QStringList NLSentenceTokenizer::sentences(QStringView text) const
{
    QStringList result;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaker(
        icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaker) {
        const QString whole = unicode::trimmed(text);
        return whole.isEmpty() ? result : QStringList { whole };
    }
    const auto source = unicode::alias(text);
    breaker->setText(source);
    qsizetype start = breaker->first();
    for (qsizetype end = breaker->next(); end != icu::BreakIterator::DONE; start = end, end = breaker->next()) {
        const QString sentence = unicode::trimmed(text.mid(start, end - start));
        if (!sentence.isEmpty()) {
            result.append(sentence);
        }
    }
    return result;
}

} // namespace qelt
