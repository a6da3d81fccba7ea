#include "QeltPlatform/os/x11/X11KeyMap.h"

#include "QeltPlatform/os/InputMonitor.h"
#include "QeltPlatform/os/KeyCodes.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace qelt::os::x11
{

namespace X11KeyMap
{

std::optional<unsigned long> keysymForKeyCode(quint32 keyCode)
{
    if (const auto key = KeyTable::byCode(keyCode)) {
        return key->keysym;
    }
    return std::nullopt;
}

unsigned int modifierMask(quint32 storedModifiers)
{
    unsigned int mask = 0;
    if (storedModifiers & ShortcutModifiers::shift) {
        mask |= ShiftMask;
    }
    if (storedModifiers & ShortcutModifiers::control) {
        mask |= ControlMask;
    }
    if (storedModifiers & ShortcutModifiers::option) {
        mask |= Mod1Mask;
    }
    if (storedModifiers & ShortcutModifiers::command) {
        mask |= Mod4Mask;
    }
    return mask;
}

quint16 keyCodeForKeysym(unsigned long keysym)
{
    if (const auto key = KeyTable::byKeysym(quint32(keysym))) {
        return key->code;
    }
    return KeyCodes::unknown;
}

quint64 modifierFlagForKeysym(unsigned long keysym)
{
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
        return ModifierFlags::shift;
    case XK_Control_L:
    case XK_Control_R:
        return ModifierFlags::control;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return ModifierFlags::option;
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
        return ModifierFlags::command;
    default:
        return 0;
    }
}

bool isLockKeysym(unsigned long keysym)
{
    return keysym == XK_Caps_Lock || keysym == XK_Shift_Lock || keysym == XK_Num_Lock || keysym == XK_Scroll_Lock;
}

} // namespace X11KeyMap

} // namespace qelt::os::x11
