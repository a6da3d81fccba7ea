#include "QeltCore/Strings.h"

#include <QLibraryInfo>
#include <QTranslator>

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

} // namespace qelt::strings
