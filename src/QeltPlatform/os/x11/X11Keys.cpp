#include "QeltPlatform/os/x11/X11Keys.h"

#include "QeltPlatform/os/x11/X11Connection.h"
#include "QeltPlatform/os/x11/X11Input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace qelt::os::x11
{

namespace
{
// Keycodes of a, c, v and End on the usual evdev layout, for layouts where
// the letters have no keycode of their own (a Cyrillic layout, say).
constexpr unsigned kEvdevA = 38;
constexpr unsigned kEvdevC = 54;
constexpr unsigned kEvdevV = 55;
constexpr unsigned kEvdevEnd = 115;

void releaseHeldModifiers(Display* dpy, std::vector<std::pair<unsigned int, bool>>& events)
{
    char keys[32] = {};
    XQueryKeymap(dpy, keys);
    const Owned<XModifierKeymap, XFreeModifiermap> map(XGetModifierMapping(dpy));
    if (!map) {
        return;
    }
    for (int i = 0; i < 8 * map->max_keypermod; ++i) {
        const KeyCode code = map->modifiermap[i];
        if (code != 0 && (keys[code / 8] & (1 << (code % 8)))) {
            events.emplace_back(code, false);
        }
    }
}
} // namespace

void X11Keys::post(Chord chord)
{
    Display* dpy = X11Connection::instance().display();
    if (!dpy) {
        return;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &eventBase, &errorBase, &major, &minor)) {
        return;
    }
    KeySym sym = XK_a;
    unsigned fallback = kEvdevA;
    switch (chord) {
    case Chord::selectAll:
        break;
    case Chord::copy:
        sym = XK_c;
        fallback = kEvdevC;
        break;
    case Chord::paste:
        sym = XK_v;
        fallback = kEvdevV;
        break;
    case Chord::caretToEnd:
        sym = XK_End;
        fallback = kEvdevEnd;
        break;
    }
    KeyCode key = XKeysymToKeycode(dpy, sym);
    if (key == 0) {
        key = KeyCode(fallback);
    }
    const KeyCode control = XKeysymToKeycode(dpy, XK_Control_L);
    if (control == 0) {
        return;
    }
    std::vector<std::pair<unsigned int, bool>> events;
    releaseHeldModifiers(dpy, events);
    events.insert(events.end(), { { control, true }, { key, true }, { key, false }, { control, false } });
    m_input.postKeys(events);
}

void X11Keys::catchUp()
{
    m_input.catchUp();
}

} // namespace qelt::os::x11
