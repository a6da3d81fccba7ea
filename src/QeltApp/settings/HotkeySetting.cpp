#include "QeltApp/settings/HotkeySetting.h"

#include "QeltApp/settings/SettingsKeys.h"
#include "QeltCore/Json.h"

#include <limits>

namespace qelt
{

namespace
{

constexpr quint32 keyCodeR = 15;
constexpr quint32 keyCodeT = 17;
constexpr quint32 optionMask = 0x800;

json::OrderedJson shortcutJson(const StoredShortcut& shortcut)
{
    json::OrderedJson object = json::OrderedJson::object();
    object["keyCode"] = shortcut.keyCode;
    object["modifiers"] = shortcut.modifiers;
    object["display"] = json::str(shortcut.display);
    return object;
}

std::optional<quint32> unsignedMember(const json::OrderedJson& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    // A negative or oversized number cannot be a key code or a mask.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > std::numeric_limits<quint32>::max()) {
            return std::nullopt;
        }
        return static_cast<quint32>(value);
    }
    const auto value = it->get<std::int64_t>();
    if (value < 0 || value > std::numeric_limits<quint32>::max()) {
        return std::nullopt;
    }
    return static_cast<quint32>(value);
}

std::optional<StoredShortcut> shortcutFromJson(const json::OrderedJson& object)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto keyCode = unsignedMember(object, "keyCode");
    const auto modifiers = unsignedMember(object, "modifiers");
    const auto display = object.find("display");
    if (!keyCode || !modifiers || display == object.end() || !display->is_string()) {
        return std::nullopt;
    }
    return StoredShortcut { *keyCode, *modifiers, json::qstr(display->get<std::string>()) };
}

} // namespace

HotkeyBindings HotkeyBindings::defaults()
{
    return { { keyCodeR, optionMask, QStringLiteral("Alt+R") }, { keyCodeT, optionMask, QStringLiteral("Alt+T") } };
}

QByteArray HotkeyBindings::toJson() const
{
    json::OrderedJson object = json::OrderedJson::object();
    object["rewrite"] = shortcutJson(rewrite);
    object["screenshot"] = shortcutJson(screenshot);
    return json::dump(object);
}

std::optional<HotkeyBindings> HotkeyBindings::fromJson(const QByteArray& json)
{
    const auto parsed = json::parse(json);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const auto rewrite = parsed->find("rewrite");
    const auto screenshot = parsed->find("screenshot");
    if (rewrite == parsed->end() || screenshot == parsed->end()) {
        return std::nullopt;
    }
    auto first = shortcutFromJson(*rewrite);
    auto second = shortcutFromJson(*screenshot);
    if (!first || !second) {
        return std::nullopt;
    }
    return HotkeyBindings { *first, *second };
}

namespace HotkeySetting
{

HotkeyBindings load(const UserDefaults& defaults)
{
    if (const auto data = defaults.data(SettingsKeys::hotkeys)) {
        if (auto bindings = HotkeyBindings::fromJson(*data)) {
            return *bindings;
        }
    }
    return HotkeyBindings::defaults();
}

void save(const HotkeyBindings& bindings, UserDefaults& defaults)
{
    defaults.setData(SettingsKeys::hotkeys, bindings.toJson());
}

} // namespace HotkeySetting

} // namespace qelt
