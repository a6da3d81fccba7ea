#include "QeltApp/settings/LanguagePaneState.h"

#include "QeltApp/settings/LanguageSettings.h"
#include "QeltApp/settings/SettingsKeys.h"
#include "QeltCore/Strings.h"
#include "QeltPlatform/capture/ScreenOCR.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace qelt
{

namespace
{

// A language's name as a text shows it among others: a line breaks between
// names, never inside one ("Simplified / Chinese").
QString unbroken(TranslationLanguage language)
{
    return displayName(language).replace(QLatin1Char(' '), QChar::Nbsp);
}

} // namespace

LanguagePaneState::Recognition LanguagePaneState::Recognition::installed()
{
    return Recognition { ScreenOCR::supportedLanguages(),
        [](const QString& code) { return ScreenOCR::displayName(code); } };
}

LanguagePaneState::LanguagePaneState(SettingsContext context, UserDefaults& defaults, Recognition recognition)
    : m_context(std::move(context))
    , m_defaults(&defaults)
    , m_recognition(std::move(recognition))
    , m_rewriteLanguage(RewriteLanguageSetting::load(defaults))
    , m_translation(TranslationSetting::load(defaults))
{
    const QStringList supported = m_recognition.supported;
    m_ocrLanguages = OCRLanguageSetting::load(
        [supported](const QStringList& codes) { return OCRLanguageSetting::sanitize(codes, supported); }, defaults);
}

LanguagePaneState::LanguagePaneState(SettingsContext context, UserDefaults& defaults)
    : LanguagePaneState(std::move(context), defaults, Recognition::installed())
{
}

void LanguagePaneState::setRewriteLanguage(TranslationLanguage language)
{
    if (language == m_rewriteLanguage) {
        return;
    }
    m_rewriteLanguage = language;
    m_defaults->setString(SettingsKeys::rewriteLanguage, rawValue(language));
    if (m_context.onRewriteLanguageChanged) {
        m_context.onRewriteLanguageChanged(language);
    }
}

void LanguagePaneState::setPrimary(TranslationLanguage language)
{
    TranslationPreference next = m_translation;
    next.primary = language;
    setTranslation(next);
}

void LanguagePaneState::setSecondary(TranslationLanguage language)
{
    TranslationPreference next = m_translation;
    next.secondary = language;
    setTranslation(next);
}

void LanguagePaneState::setTranslation(const TranslationPreference& preference)
{
    // The pickers never offer the other side's language; a pair of one
    // language twice would translate nothing.
    if (preference == m_translation || preference.primary == preference.secondary) {
        return;
    }
    m_translation = preference;
    TranslationSetting::save(preference, *m_defaults);
    if (m_context.onTranslationChanged) {
        m_context.onTranslationChanged(preference);
    }
}

void LanguagePaneState::toggleOCRLanguage(const QString& code)
{
    QStringList next = m_ocrLanguages;
    if (const qsizetype at = next.indexOf(code); at >= 0) {
        if (next.size() == 1) {
            return;
        }
        next.removeAt(at);
    } else {
        next.append(code);
        const QStringList& supported = m_recognition.supported;
        const auto rank = [&supported](const QString& c) {
            const qsizetype index = supported.indexOf(c);
            return index < 0 ? std::numeric_limits<qint64>::max() : qint64(index);
        };
        std::stable_sort(
            next.begin(), next.end(), [&rank](const QString& a, const QString& b) { return rank(a) < rank(b); });
    }
    m_ocrLanguages = next;
    m_defaults->setStringList(SettingsKeys::ocrLanguages, OCRLanguageSetting::sanitize(next, m_recognition.supported));
    if (m_context.onOCRLanguagesChanged) {
        m_context.onOCRLanguagesChanged(next);
    }
}

QList<TranslationLanguage> LanguagePaneState::primaryChoices() const
{
    QList<TranslationLanguage> choices;
    for (TranslationLanguage language : allTranslationLanguages()) {
        if (language != m_translation.secondary) {
            choices.append(language);
        }
    }
    return choices;
}

QList<TranslationLanguage> LanguagePaneState::secondaryChoices() const
{
    QList<TranslationLanguage> choices;
    for (TranslationLanguage language : allTranslationLanguages()) {
        if (language != m_translation.primary) {
            choices.append(language);
        }
    }
    return choices;
}

QString LanguagePaneState::secondaryLabel() const
{
    return TrApp::tr("原文已经是%1时，翻译为").arg(unbroken(m_translation.primary));
}

QString LanguagePaneState::directionExample() const
{
    const QString primary = unbroken(m_translation.primary);
    const QString secondary = unbroken(m_translation.secondary);
    const QSet<QString> chosen { baseLanguageCode(m_translation.primary), baseLanguageCode(m_translation.secondary) };
    QString other = primary;
    for (TranslationLanguage language : allTranslationLanguages()) {
        if (!chosen.contains(baseLanguageCode(language))) {
            other = unbroken(language);
            break;
        }
    }
    return other + QStringLiteral(" → ") + primary + QStringLiteral("\u3000·\u3000") + primary + QStringLiteral(" → ")
        + secondary;
}

QString LanguagePaneState::ocrLanguageSummary() const
{
    QStringList names;
    for (const QString& code : m_ocrLanguages) {
        names.append(m_recognition.displayName ? m_recognition.displayName(code) : code);
    }
    if (names.isEmpty()) {
        return TrApp::tr("未选");
    }
    if (names.size() <= 2) {
        return names.join(TrApp::tr("、", "between two language names"));
    }
    return TrApp::tr("%1 等 %2 种").arg(names.first()).arg(names.size());
}

} // namespace qelt
