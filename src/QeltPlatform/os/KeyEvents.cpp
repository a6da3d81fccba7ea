#include "QeltPlatform/os/KeyEvents.h"

#include "QeltPlatform/os/KeyCodes.h"
#include "QeltPlatform/os/x11/X11Connection.h"
#include "QeltPlatform/os/x11/X11KeyMap.h"

#include <QKeyEvent>

#include <X11/keysym.h>

#include <utility>

namespace qelt::os::KeyEvents
{

namespace
{

// The symbols a US keyboard types with Shift, to the symbol of their key.
constexpr std::pair<int, quint32> kShiftedSymbols[] = {
    { Qt::Key_Exclam, XK_1 },
    { Qt::Key_At, XK_2 },
    { Qt::Key_NumberSign, XK_3 },
    { Qt::Key_Dollar, XK_4 },
    { Qt::Key_Percent, XK_5 },
    { Qt::Key_AsciiCircum, XK_6 },
    { Qt::Key_Ampersand, XK_7 },
    { Qt::Key_Asterisk, XK_8 },
    { Qt::Key_ParenLeft, XK_9 },
    { Qt::Key_ParenRight, XK_0 },
    { Qt::Key_Underscore, XK_minus },
    { Qt::Key_Plus, XK_equal },
    { Qt::Key_BraceLeft, XK_bracketleft },
    { Qt::Key_BraceRight, XK_bracketright },
    { Qt::Key_Bar, XK_backslash },
    { Qt::Key_Colon, XK_semicolon },
    { Qt::Key_QuoteDbl, XK_apostrophe },
    { Qt::Key_Less, XK_comma },
    { Qt::Key_Greater, XK_period },
    { Qt::Key_Question, XK_slash },
    { Qt::Key_AsciiTilde, XK_grave },
};

constexpr std::pair<int, quint32> kNamedKeys[] = {
    { Qt::Key_Escape, XK_Escape },
    { Qt::Key_Tab, XK_Tab },
    // Shift+Tab arrives as its own key.
    { Qt::Key_Backtab, XK_Tab },
    { Qt::Key_Backspace, XK_BackSpace },
    { Qt::Key_Return, XK_Return },
    { Qt::Key_Insert, XK_Insert },
    { Qt::Key_Delete, XK_Delete },
    { Qt::Key_Home, XK_Home },
    { Qt::Key_End, XK_End },
    { Qt::Key_PageUp, XK_Page_Up },
    { Qt::Key_PageDown, XK_Page_Down },
    { Qt::Key_Left, XK_Left },
    { Qt::Key_Up, XK_Up },
    { Qt::Key_Right, XK_Right },
    { Qt::Key_Down, XK_Down },
    { Qt::Key_Space, XK_space },
};

} // namespace

bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

std::optional<quint32> keysymForQtKey(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        return quint32(XK_a + (qtKey - Qt::Key_A));
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F20) {
        return quint32(XK_F1 + (qtKey - Qt::Key_F1));
    }
    for (const auto& [key, keysym] : kShiftedSymbols) {
        if (key == qtKey) {
            return keysym;
        }
    }
    for (const auto& [key, keysym] : kNamedKeys) {
        if (key == qtKey) {
            return keysym;
        }
    }
    // Digits and the unshifted punctuation of a US keyboard: Qt's key is the
    // character, and so is the Latin-1 keysym.
    if (qtKey > Qt::Key_Space && qtKey < 0x7F) {
        return quint32(qtKey);
    }
    return std::nullopt;
}

std::optional<quint16> storedKeyCode(const QKeyEvent& event)
{
    if (isModifierKey(event.key())) {
        return std::nullopt;
    }
    std::optional<quint32> keysym;
    if (event.nativeScanCode() != 0) {
        keysym = x11::unshiftedKeysym(event.nativeScanCode());
        if (keysym && (x11::X11KeyMap::modifierFlagForKeysym(*keysym) != 0 || x11::X11KeyMap::isLockKeysym(*keysym))) {
            return std::nullopt;
        }
    }
    // Without the key's native code, a keypad key (which Qt marks) is not the
    // main key of the same symbol: the grab of that code would never see it.
    if (!keysym && !(event.modifiers() & Qt::KeypadModifier)) {
        keysym = keysymForQtKey(event.key());
    }
    if (!keysym) {
        return std::nullopt;
    }
    const auto key = KeyTable::byKeysym(*keysym);
    if (!key) {
        return std::nullopt;
    }
    return key->code;
}

} // namespace qelt::os::KeyEvents
