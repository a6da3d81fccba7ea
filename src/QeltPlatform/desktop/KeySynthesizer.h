#pragma once

// Posts select-all, copy, paste and a move to the end into the focused
// application, each event marked as ours so that the system's own input monitors ignore it.
// Given a token, a chord is posted only while the token is not cancelled once
// the input that reached the desktop before it has been handled: a key or
// click of the user's that interrupts the run is seen first, and no key of
// ours follows it. Those return whether they posted.

#include "QeltCore/time/Cancellation.h"
#include "QeltPlatform/os/Keys.h"

namespace qelt::KeySynthesizer
{

// The same value marks and recognises.
inline constexpr qint64 syntheticMarker = os::syntheticMarker;

void commandA();
void commandC();
void commandV();
bool commandA(const CancelToken& token);
bool commandC(const CancelToken& token);
bool commandV(const CancelToken& token);
// Control-End: the caret to the end of the field, nothing selected, no text changed.
void caretToEnd();
bool caretToEnd(const CancelToken& token);

// True exactly when the event carries our marker; an event without an
// underlying platform event never does.
bool isSynthetic(const os::InputEvent& event);

} // namespace qelt::KeySynthesizer
