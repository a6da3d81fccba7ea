#pragma once

// The one translation between the stored key codes and modifier masks and
// the keys of X: shortcuts become keysyms and X modifier masks (Alt is Mod1,
// Super is Mod4), and the keysyms of pressed keys become the modifier flags
// and key codes that events carry. Caps Lock and Num Lock are locks, not
// modifiers, and AltGr (ISO_Level3_Shift) is not Alt.

#include <QtGlobal>

#include <optional>

namespace qelt::os::x11
{

namespace X11KeyMap
{
// The keysym a stored key code grabs; none for a code without a key.
std::optional<unsigned long> keysymForKeyCode(quint32 keyCode);
// The X modifier mask of a stored modifier mask (Shift, Control, Mod1, Mod4).
unsigned int modifierMask(quint32 storedModifiers);
// The stored key code of a keysym; KeyCodes::unknown when it has none.
quint16 keyCodeForKeysym(unsigned long keysym);
// The modifier flag a keysym's key holds (ModifierFlags::…), 0 for a key that
// is no modifier here.
quint64 modifierFlagForKeysym(unsigned long keysym);
// Caps Lock, Num Lock and the like: keys whose events the monitors never see.
bool isLockKeysym(unsigned long keysym);
} // namespace X11KeyMap

} // namespace qelt::os::x11
