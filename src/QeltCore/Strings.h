#pragma once

// String tables. Every user-facing text is a Simplified Chinese source string
// that is also its key in the table of the module that shows it; a text with no
// translation shows its Chinese source. Each module has one translation context:
//
//     qelt::TrCore::tr("输入框是空的")
//
// lupdate collects these calls into i18n/<Module>_en.ts.

#include <QCoreApplication>
#include <QStringList>

namespace qelt
{

struct TrCore {
    Q_DECLARE_TR_FUNCTIONS(QeltCore)
};
struct TrLLM {
    Q_DECLARE_TR_FUNCTIONS(QeltLLM)
};
struct TrDict {
    Q_DECLARE_TR_FUNCTIONS(QeltDict)
};
struct TrStore {
    Q_DECLARE_TR_FUNCTIONS(QeltStore)
};
struct TrPlatform {
    Q_DECLARE_TR_FUNCTIONS(QeltPlatform)
};
struct TrApp {
    Q_DECLARE_TR_FUNCTIONS(QeltApp)
};

namespace strings
{

// Installs the compiled tables of every module for the given interface
// language ("en"; "zh-Hans" or an empty text installs none, so the Chinese
// sources show). Returns true when at least one of these tables was installed.
// A Chinese interface gets Qt's own Chinese table as well, so that Qt's dialogs
// and standard buttons ("取消", "文件名") speak the interface's language.
bool installTranslations(const QString& language);

// Removes what installTranslations() installed.
void removeTranslations();

// A source text of a module's table ("QeltCore") as each interface language
// shows it: the Chinese source first, then its English when the table has
// one, whichever language is installed. Tells a text Qelt once stored in one
// language from one the user wrote.
QStringList inEveryLanguage(const char* module, const char* source);

} // namespace strings

} // namespace qelt
