#pragma once

// Posts select-all, copy, paste and a move to the end into the focused
// application, each event marked as ours so that the system's own input monitors ignore it.

#include "QeltPlatform/os/Keys.h"

namespace qelt::KeySynthesizer
{

// The same value marks and recognises.
inline constexpr qint64 syntheticMarker = os::syntheticMarker;

void commandA();
void commandC();
void commandV();
// Control-End: the caret to the end of the field, nothing selected, no text changed.
void caretToEnd();

// True exactly when the event carries our marker; an event without an
// underlying platform event never does.
bool isSynthetic(const os::InputEvent& event);

} // namespace qelt::KeySynthesizer
