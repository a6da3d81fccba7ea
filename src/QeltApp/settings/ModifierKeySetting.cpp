#include "QeltApp/settings/ModifierKeySetting.h"

#include "QeltApp/settings/SettingsKeys.h"

namespace qelt
{

namespace
{

// Missing (or not a text) gives `whenMissing`; any text but the three names gives none.
std::optional<ModifierKey> loadKey(
    const UserDefaults& defaults, const QString& key, std::optional<ModifierKey> whenMissing)
{
    const auto text = defaults.string(key);
    if (!text) {
        return whenMissing;
    }
    return modifierKeyFromRawValue(*text);
}

void saveKey(UserDefaults& defaults, const QString& key, std::optional<ModifierKey> value)
{
    defaults.setString(key, value ? rawValue(*value) : QStringLiteral("off"));
}

} // namespace

namespace HoldKeySetting
{

std::optional<ModifierKey> load(const UserDefaults& defaults)
{
    return loadKey(defaults, SettingsKeys::holdScreenshot, ModifierKey::control);
}

void save(std::optional<ModifierKey> key, UserDefaults& defaults)
{
    saveKey(defaults, SettingsKeys::holdScreenshot, key);
}

} // namespace HoldKeySetting

namespace TapKeySetting
{

std::optional<ModifierKey> load(const UserDefaults& defaults)
{
    return loadKey(defaults, SettingsKeys::tapRewrite, std::nullopt);
}

void save(std::optional<ModifierKey> key, UserDefaults& defaults)
{
    saveKey(defaults, SettingsKeys::tapRewrite, key);
}

} // namespace TapKeySetting

} // namespace qelt
