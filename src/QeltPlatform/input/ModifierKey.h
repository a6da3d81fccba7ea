#pragma once

// The modifier key of the hold and double-tap gestures. Stored and compared by
// its raw text ("control", "option", "command"); the key itself is read on a
// Linux keyboard as Ctrl, Alt and Super. An absent key means the gesture is off.

#include <QString>

#include <array>
#include <optional>

namespace qelt
{

enum class ModifierKey {
    control,
    option,
    command,
};

inline constexpr std::array<ModifierKey, 3> allModifierKeys { ModifierKey::control, ModifierKey::option,
    ModifierKey::command };

// "control", "option", "command"
QString rawValue(ModifierKey key);
// Exact, case-sensitive; any other text gives none.
std::optional<ModifierKey> modifierKeyFromRawValue(const QString& text);
// The key's name on a Linux keyboard: "Ctrl", "Alt", "Super".
QString keyName(ModifierKey key);

} // namespace qelt
