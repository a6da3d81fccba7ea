#pragma once

// What the language pane edits: the language rewrites are written in, the
// translation pair and the languages text recognition tries. Each change is
// stored under its own key first and then handed to the running system through
// the context's callback; setting a value equal to the current one does
// neither. The recognition languages keep the order of the supported list,
// whatever order the user clicks them in, and the last one cannot be removed.

#include "QeltApp/settings/SettingsContext.h"
#include "QeltCore/UserDefaults.h"
#include "QeltCore/language/TranslationLanguage.h"
#include "QeltCore/language/TranslationPreference.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace qelt
{

class LanguagePaneState
{
public:
    // What text recognition offers on this machine, and its names for codes.
    struct Recognition {
        QStringList supported;
        std::function<QString(const QString&)> displayName;

        // The installed recognition data and the current locale's names.
        static Recognition installed();
    };

    // The initial values come from the stores, never from the context.
    LanguagePaneState(SettingsContext context, UserDefaults& defaults, Recognition recognition);
    LanguagePaneState(SettingsContext context, UserDefaults& defaults);

    TranslationLanguage rewriteLanguage() const
    {
        return m_rewriteLanguage;
    }
    const TranslationPreference& translation() const
    {
        return m_translation;
    }
    const QStringList& ocrLanguages() const
    {
        return m_ocrLanguages;
    }
    const Recognition& recognition() const
    {
        return m_recognition;
    }

    void setRewriteLanguage(TranslationLanguage language);
    void setPrimary(TranslationLanguage language);
    void setSecondary(TranslationLanguage language);
    void toggleOCRLanguage(const QString& code);

    // Every language but the current secondary (primary picker), or but the
    // current primary (secondary picker), in the fixed order.
    QList<TranslationLanguage> primaryChoices() const;
    QList<TranslationLanguage> secondaryChoices() const;
    // "原文已经是<primary>时，翻译为"
    QString secondaryLabel() const;
    // "<other> → <primary>　·　<primary> → <secondary>"
    QString directionExample() const;
    // The title of the recognition menu.
    QString ocrLanguageSummary() const;

private:
    void setTranslation(const TranslationPreference& preference);

    SettingsContext m_context;
    UserDefaults* m_defaults;
    Recognition m_recognition;
    TranslationLanguage m_rewriteLanguage;
    TranslationPreference m_translation;
    QStringList m_ocrLanguages;
};

} // namespace qelt
