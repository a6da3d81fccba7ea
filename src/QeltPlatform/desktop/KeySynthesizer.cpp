#include "QeltPlatform/desktop/KeySynthesizer.h"

#include "QeltPlatform/os/Platform.h"

namespace qelt::KeySynthesizer
{

void commandA()
{
    os::current().keys().post(os::Chord::selectAll);
}

void commandC()
{
    os::current().keys().post(os::Chord::copy);
}

void commandV()
{
    os::current().keys().post(os::Chord::paste);
}

void caretToEnd()
{
    os::current().keys().post(os::Chord::caretToEnd);
}

bool isSynthetic(const os::InputEvent& event)
{
    return event.userData && *event.userData == syntheticMarker;
}

} // namespace qelt::KeySynthesizer
