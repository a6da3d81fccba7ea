#pragma once

// The key codes and modifier masks that shortcuts are stored with, and the
// names a Linux keyboard gives them on screen ("Ctrl", "Alt", "Super",
// "Alt+R"). Stored values never change; only what is shown follows the
// keyboard the user has.

#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>

namespace qelt::os
{

namespace KeyCodes
{
inline constexpr quint16 a = 0;
inline constexpr quint16 c = 8;
inline constexpr quint16 v = 9;
inline constexpr quint16 d = 2;
inline constexpr quint16 r = 15;
inline constexpr quint16 t = 17;
inline constexpr quint16 returnKey = 36;
inline constexpr quint16 tab = 48;
inline constexpr quint16 space = 49;
inline constexpr quint16 escape = 53;
inline constexpr quint16 end = 119;
// An event whose key has no stored code.
inline constexpr quint16 unknown = 0xFFFF;
} // namespace KeyCodes

// Modifier masks of stored shortcuts.
namespace ShortcutModifiers
{
inline constexpr quint32 command = 256; // Super
inline constexpr quint32 shift = 512;
inline constexpr quint32 capsLock = 1024;
inline constexpr quint32 option = 2048; // Alt
inline constexpr quint32 control = 4096;
} // namespace ShortcutModifiers

// One key that shortcuts and events can name: its stored code, the name shown
// on a Linux keyboard and the X keysym of its unshifted symbol.
struct KeyInfo {
    quint16 code;
    const char* name;
    quint32 keysym;
};

namespace KeyTable
{
// Every key the system can name, letters, digits, function keys, arrows,
// editing keys and punctuation of a US layout.
std::span<const KeyInfo> all();
std::optional<KeyInfo> byCode(quint32 code);
std::optional<KeyInfo> byKeysym(quint32 keysym);

// "Alt+R", "Ctrl+Shift+F5": the modifiers in Ctrl, Alt, Shift, Super order,
// then the key. An unknown key code shows as "#<code>".
QString displayText(quint32 keyCode, quint32 modifiers);
} // namespace KeyTable

} // namespace qelt::os
