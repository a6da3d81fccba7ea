#include "QeltApp/settings/UILanguageSetting.h"

#include "QeltApp/settings/SettingsKeys.h"
#include "QeltCore/Strings.h"

#include <QStringList>

namespace qelt::UILanguageSetting
{

QString rawValue(Choice choice)
{
    switch (choice) {
    case Choice::system:
        return QStringLiteral("system");
    case Choice::chinese:
        return QStringLiteral("zh-Hans");
    case Choice::english:
        return QStringLiteral("en");
    }
    return {};
}

QString displayName(Choice choice)
{
    switch (choice) {
    case Choice::system:
        return TrApp::tr("跟随系统");
    case Choice::chinese:
        return QStringLiteral("简体中文");
    case Choice::english:
        return QStringLiteral("English");
    }
    return {};
}

Choice current(const UserDefaults& defaults)
{
    const auto languages = defaults.stringList(SettingsKeys::appleLanguages);
    if (!languages || languages->isEmpty()) {
        return Choice::system;
    }
    const QString& first = languages->first();
    if (first.startsWith(QLatin1String("zh"))) {
        return Choice::chinese;
    }
    if (first.startsWith(QLatin1String("en"))) {
        return Choice::english;
    }
    return Choice::system;
}

void apply(Choice choice, UserDefaults& defaults)
{
    if (choice == Choice::system) {
        defaults.remove(SettingsKeys::appleLanguages);
    } else {
        defaults.setStringList(SettingsKeys::appleLanguages, { rawValue(choice) });
    }
}

namespace
{
std::optional<Choice>& keptLaunchChoice()
{
    static std::optional<Choice> choice;
    return choice;
}
} // namespace

void setLaunchChoice(Choice choice)
{
    keptLaunchChoice() = choice;
}

std::optional<Choice> launchChoice()
{
    return keptLaunchChoice();
}

QString interfaceLanguage(Choice choice, const QLocale& system)
{
    switch (choice) {
    case Choice::chinese:
        return rawValue(Choice::chinese);
    case Choice::english:
        return rawValue(Choice::english);
    case Choice::system:
        break;
    }
    return system.language() == QLocale::Chinese ? rawValue(Choice::chinese) : rawValue(Choice::english);
}

QLocale interfaceLocale(Choice choice, const QLocale& system)
{
    switch (choice) {
    case Choice::system:
        return system;
    case Choice::chinese:
        return system.language() == QLocale::Chinese ? system : QLocale(QLocale::Chinese, QLocale::China);
    case Choice::english:
        return system.language() == QLocale::English ? system : QLocale(QLocale::English, QLocale::UnitedStates);
    }
    return system;
}

} // namespace qelt::UILanguageSetting
