#pragma once

// Control-A/C/V through XTest. Modifiers the user still holds (the Alt of an
// Alt-R hotkey) would travel with the chord and turn Control-C into something
// else, so they are released first.

#include "QeltPlatform/os/Keys.h"

namespace qelt::os::x11
{

class X11Keys final : public KeySynth
{
public:
    void post(Chord chord) override;
};

} // namespace qelt::os::x11
