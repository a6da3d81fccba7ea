#pragma once

// Control-A/C/V through XTest. Modifiers the user still holds (the Alt of an
// Alt-R hotkey) would travel with the chord and turn Control-C into something
// else, so they are released first.

#include "QeltPlatform/os/Keys.h"

namespace qelt::os::x11
{

class X11Input;

class X11Keys final : public KeySynth
{
public:
    // Posts through the input connection, so that the monitors recognise the
    // chord as ours.
    explicit X11Keys(X11Input& input)
        : m_input(input)
    {
    }
    void post(Chord chord) override;
    void catchUp() override;

private:
    X11Input& m_input;
};

} // namespace qelt::os::x11
