#include "QeltCore/Strings.h"

#include <QLibraryInfo>
#include <QMutex>
#include <QTranslator>

#include <map>
#include <memory>
#include <vector>

namespace qelt::strings
{

namespace
{

std::vector<std::unique_ptr<QTranslator>>& installed()
{
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

// Qt's own texts (the file dialogs, the standard buttons) come in English; the
// system's Qt translations carry the Chinese ones, simplified as Qelt's sources
// are. Without them installed Qt stays English.
void installQtChinese()
{
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(translator.get())) {
        installed().push_back(std::move(translator));
    }
}

// The module's English table, loaded once and never installed.
const QTranslator* englishTable(const QString& module)
{
    static QMutex mutex;
    static std::map<QString, std::unique_ptr<QTranslator>> tables;
    const QMutexLocker lock(&mutex);
    auto found = tables.find(module);
    if (found == tables.end()) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(module + QStringLiteral("_en"), QStringLiteral(":/i18n"))) {
            translator.reset();
        }
        found = tables.emplace(module, std::move(translator)).first;
    }
    return found->second.get();
}

} // namespace

bool installTranslations(const QString& language)
{
    removeTranslations();
    if (language.startsWith(QLatin1String("zh"))) {
        installQtChinese();
        return false;
    }
    if (language.isEmpty()) {
        return false;
    }
    static const char* const modules[] = { "QeltCore", "QeltLLM", "QeltDict", "QeltStore", "QeltPlatform", "QeltApp" };
    for (const char* module : modules) {
        auto translator = std::make_unique<QTranslator>();
        const QString name = QStringLiteral("%1_%2").arg(QLatin1String(module), language);
        // Without an application object nothing can be installed; do not
        // report a table as active then.
        if (translator->load(name, QStringLiteral(":/i18n")) && QCoreApplication::installTranslator(translator.get())) {
            installed().push_back(std::move(translator));
        }
    }
    return !installed().empty();
}

void removeTranslations()
{
    for (auto& translator : installed()) {
        QCoreApplication::removeTranslator(translator.get());
    }
    installed().clear();
}

QStringList inEveryLanguage(const char* module, const char* source)
{
    QStringList texts { QString::fromUtf8(source) };
    if (const QTranslator* english = englishTable(QString::fromUtf8(module))) {
        const QString text = english->translate(module, source);
        if (!text.isEmpty() && !texts.contains(text)) {
            texts.append(text);
        }
    }
    return texts;
}

} // namespace qelt::strings
