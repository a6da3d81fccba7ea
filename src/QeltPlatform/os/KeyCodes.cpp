#include "QeltPlatform/os/KeyCodes.h"

#include <QStringList>

#include <X11/keysym.h>

#include <array>

namespace qelt::os
{

namespace KeyTable
{

namespace
{
// Stored codes are the positions of a US keyboard; the keysym is the symbol
// that position carries unshifted, so "Alt+R" grabs whichever key types r.
constexpr std::array kKeys {
    KeyInfo { 0, "A", XK_a },
    KeyInfo { 1, "S", XK_s },
    KeyInfo { 2, "D", XK_d },
    KeyInfo { 3, "F", XK_f },
    KeyInfo { 4, "H", XK_h },
    KeyInfo { 5, "G", XK_g },
    KeyInfo { 6, "Z", XK_z },
    KeyInfo { 7, "X", XK_x },
    KeyInfo { 8, "C", XK_c },
    KeyInfo { 9, "V", XK_v },
    KeyInfo { 11, "B", XK_b },
    KeyInfo { 12, "Q", XK_q },
    KeyInfo { 13, "W", XK_w },
    KeyInfo { 14, "E", XK_e },
    KeyInfo { 15, "R", XK_r },
    KeyInfo { 16, "Y", XK_y },
    KeyInfo { 17, "T", XK_t },
    KeyInfo { 18, "1", XK_1 },
    KeyInfo { 19, "2", XK_2 },
    KeyInfo { 20, "3", XK_3 },
    KeyInfo { 21, "4", XK_4 },
    KeyInfo { 22, "6", XK_6 },
    KeyInfo { 23, "5", XK_5 },
    KeyInfo { 24, "=", XK_equal },
    KeyInfo { 25, "9", XK_9 },
    KeyInfo { 26, "7", XK_7 },
    KeyInfo { 27, "-", XK_minus },
    KeyInfo { 28, "8", XK_8 },
    KeyInfo { 29, "0", XK_0 },
    KeyInfo { 30, "]", XK_bracketright },
    KeyInfo { 31, "O", XK_o },
    KeyInfo { 32, "U", XK_u },
    KeyInfo { 33, "[", XK_bracketleft },
    KeyInfo { 34, "I", XK_i },
    KeyInfo { 35, "P", XK_p },
    KeyInfo { 36, "Return", XK_Return },
    KeyInfo { 37, "L", XK_l },
    KeyInfo { 38, "J", XK_j },
    KeyInfo { 39, "'", XK_apostrophe },
    KeyInfo { 40, "K", XK_k },
    KeyInfo { 41, ";", XK_semicolon },
    KeyInfo { 42, "\\", XK_backslash },
    KeyInfo { 43, ",", XK_comma },
    KeyInfo { 44, "/", XK_slash },
    KeyInfo { 45, "N", XK_n },
    KeyInfo { 46, "M", XK_m },
    KeyInfo { 47, ".", XK_period },
    KeyInfo { 48, "Tab", XK_Tab },
    KeyInfo { 49, "Space", XK_space },
    KeyInfo { 50, "`", XK_grave },
    KeyInfo { 51, "Backspace", XK_BackSpace },
    KeyInfo { 53, "Esc", XK_Escape },
    KeyInfo { 54, "Right Super", XK_Super_R },
    KeyInfo { 55, "Super", XK_Super_L },
    KeyInfo { 56, "Shift", XK_Shift_L },
    KeyInfo { 57, "Caps Lock", XK_Caps_Lock },
    KeyInfo { 58, "Alt", XK_Alt_L },
    KeyInfo { 59, "Ctrl", XK_Control_L },
    KeyInfo { 60, "Right Shift", XK_Shift_R },
    KeyInfo { 61, "Right Alt", XK_Alt_R },
    KeyInfo { 62, "Right Ctrl", XK_Control_R },
    KeyInfo { 64, "F17", XK_F17 },
    KeyInfo { 79, "F18", XK_F18 },
    KeyInfo { 80, "F19", XK_F19 },
    KeyInfo { 90, "F20", XK_F20 },
    KeyInfo { 96, "F5", XK_F5 },
    KeyInfo { 97, "F6", XK_F6 },
    KeyInfo { 98, "F7", XK_F7 },
    KeyInfo { 99, "F3", XK_F3 },
    KeyInfo { 100, "F8", XK_F8 },
    KeyInfo { 101, "F9", XK_F9 },
    KeyInfo { 103, "F11", XK_F11 },
    KeyInfo { 105, "F13", XK_F13 },
    KeyInfo { 106, "F16", XK_F16 },
    KeyInfo { 107, "F14", XK_F14 },
    KeyInfo { 109, "F10", XK_F10 },
    KeyInfo { 111, "F12", XK_F12 },
    KeyInfo { 113, "F15", XK_F15 },
    // The Help key sits where a PC keyboard has Insert.
    KeyInfo { 114, "Insert", XK_Insert },
    KeyInfo { 115, "Home", XK_Home },
    KeyInfo { 116, "PgUp", XK_Page_Up },
    KeyInfo { 117, "Delete", XK_Delete },
    KeyInfo { 118, "F4", XK_F4 },
    KeyInfo { 119, "End", XK_End },
    KeyInfo { 120, "F2", XK_F2 },
    KeyInfo { 121, "PgDown", XK_Page_Down },
    KeyInfo { 122, "F1", XK_F1 },
    KeyInfo { 123, "Left", XK_Left },
    KeyInfo { 124, "Right", XK_Right },
    KeyInfo { 125, "Down", XK_Down },
    KeyInfo { 126, "Up", XK_Up },
};
} // namespace

std::span<const KeyInfo> all()
{
    return kKeys;
}

std::optional<KeyInfo> byCode(quint32 code)
{
    for (const auto& key : kKeys) {
        if (key.code == code) {
            return key;
        }
    }
    return std::nullopt;
}

std::optional<KeyInfo> byKeysym(quint32 keysym)
{
    // Shifted letters name the same key as their lower-case form.
    if (keysym >= XK_A && keysym <= XK_Z) {
        keysym += XK_a - XK_A;
    }
    for (const auto& key : kKeys) {
        if (key.keysym == keysym) {
            return key;
        }
    }
    return std::nullopt;
}

QString displayText(quint32 keyCode, quint32 modifiers)
{
    QStringList parts;
    if (modifiers & ShortcutModifiers::control) {
        parts << QStringLiteral("Ctrl");
    }
    if (modifiers & ShortcutModifiers::option) {
        parts << QStringLiteral("Alt");
    }
    if (modifiers & ShortcutModifiers::shift) {
        parts << QStringLiteral("Shift");
    }
    if (modifiers & ShortcutModifiers::command) {
        parts << QStringLiteral("Super");
    }
    const auto key = byCode(keyCode);
    parts << (key ? QString::fromLatin1(key->name) : QStringLiteral("#%1").arg(keyCode));
    return parts.join(QLatin1Char('+'));
}

} // namespace KeyTable

} // namespace qelt::os
