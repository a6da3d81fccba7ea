#include "QeltPlatform/input/ModifierKey.h"

namespace qelt
{

QString rawValue(ModifierKey key)
{
    switch (key) {
    case ModifierKey::control:
        return QStringLiteral("control");
    case ModifierKey::option:
        return QStringLiteral("option");
    case ModifierKey::command:
        return QStringLiteral("command");
    }
    return {};
}

std::optional<ModifierKey> modifierKeyFromRawValue(const QString& text)
{
    for (ModifierKey key : allModifierKeys) {
        if (rawValue(key) == text) {
            return key;
        }
    }
    return std::nullopt;
}

QString keyName(ModifierKey key)
{
    switch (key) {
    case ModifierKey::control:
        return QStringLiteral("Ctrl");
    case ModifierKey::option:
        return QStringLiteral("Alt");
    case ModifierKey::command:
        return QStringLiteral("Super");
    }
    return {};
}

} // namespace qelt
