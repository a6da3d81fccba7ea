#pragma once

// Which stored key a key press that Qt delivered to one of our windows names.
// The stored code follows the key's unshifted symbol, as the global grabs do:
// Ctrl+Shift+1 is the "1" key even though the event carries "!". On X the
// symbol comes from the server's keymap for the key's native code; an event
// without one (offscreen, synthesised by a test) is read through its Qt key on
// a US layout.

#include <QtGlobal>

#include <optional>

class QKeyEvent;

namespace qelt::os::KeyEvents
{

// Shift, Ctrl, Alt, Super, AltGr and the lock keys: pressed alone they make
// no shortcut.
bool isModifierKey(int qtKey);

// The keysym of the unshifted symbol of a Qt key on a US layout; none for a
// key without one (modifiers, keypad Enter, media keys).
std::optional<quint32> keysymForQtKey(int qtKey);

// The stored code of the pressed key; none for modifiers and for keys the
// key table does not name.
std::optional<quint16> storedKeyCode(const QKeyEvent& event);

} // namespace qelt::os::KeyEvents
