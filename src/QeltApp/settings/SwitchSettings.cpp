#include "QeltApp/settings/SwitchSettings.h"

#include "QeltApp/settings/SettingsKeys.h"
#include "QeltCore/Json.h"

namespace qelt
{

namespace SwitchSetting
{

bool readBool(const UserDefaults& defaults, const QString& key, bool whenMissing)
{
    const auto raw = defaults.rawValue(key);
    if (!raw) {
        return whenMissing;
    }
    if (raw->is_boolean()) {
        return raw->get<bool>();
    }
    if (raw->is_number()) {
        return raw->get<double>() != 0.0;
    }
    if (raw->is_string()) {
        QString text = json::qstr(raw->get<std::string>()).trimmed();
        if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
            text.remove(0, 1);
        }
        while (text.startsWith(QLatin1Char('0')) && text.size() > 1 && text.at(1).isDigit()) {
            text.remove(0, 1);
        }
        if (text.isEmpty()) {
            return false;
        }
        const QChar first = text.at(0);
        return QStringLiteral("YyTt123456789").contains(first);
    }
    return false;
}

} // namespace SwitchSetting

namespace HoverHintSetting
{

bool isEnabled(const UserDefaults& defaults)
{
    return SwitchSetting::readBool(defaults, SettingsKeys::hoverHint, true);
}

} // namespace HoverHintSetting

namespace DiagnosticsSetting
{

bool isEnabled(const UserDefaults& defaults)
{
    return SwitchSetting::readBool(defaults, SettingsKeys::dumpText, false);
}

} // namespace DiagnosticsSetting

namespace HistorySetting
{

bool isEnabled(const UserDefaults& defaults)
{
    return SwitchSetting::readBool(defaults, SettingsKeys::historyEnabled, true);
}

} // namespace HistorySetting

namespace HistoryImageSetting
{

bool isEnabled(const UserDefaults& defaults)
{
    return SwitchSetting::readBool(defaults, SettingsKeys::historyImages, true);
}

} // namespace HistoryImageSetting

} // namespace qelt
