#include "QeltPlatform/desktop/KeySynthesizer.h"

#include "QeltPlatform/os/Platform.h"

namespace qelt::KeySynthesizer
{

namespace
{
bool post(os::Chord chord, const CancelToken& token)
{
    os::KeySynth& keys = os::current().keys();
    keys.catchUp();
    if (token.isCancelled()) {
        return false;
    }
    keys.post(chord);
    return true;
}
} // namespace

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

bool commandA(const CancelToken& token)
{
    return post(os::Chord::selectAll, token);
}

bool commandC(const CancelToken& token)
{
    return post(os::Chord::copy, token);
}

bool commandV(const CancelToken& token)
{
    return post(os::Chord::paste, token);
}

bool caretToEnd(const CancelToken& token)
{
    return post(os::Chord::caretToEnd, token);
}

bool isSynthetic(const os::InputEvent& event)
{
    return event.userData && *event.userData == syntheticMarker;
}

} // namespace qelt::KeySynthesizer
