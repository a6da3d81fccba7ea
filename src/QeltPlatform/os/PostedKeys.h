#pragma once

// Tells the keys we post ourselves from everyone else's as the window system
// hands every key back. Each post of ours is announced before its first key
// and after its last by two notices that the system keeps in order with the
// keys (on X11, property changes on a window of ours sent around the XTest
// requests on the same connection); its keys come back in the order they
// were sent, from the device that carries posted keys. Other programs that
// post keys (xdotool, VNC servers, on-screen keyboards) share that device
// with us, so the device alone would hide real input.
//
// Nothing here is timed: however long a busy machine takes to hand our keys
// back, or to let us read them, they come back inside their notices and are
// ours. A key the system does not hand back (a modifier pressed again while
// the device holds it) is skipped by the next one of the same post, and what
// a post never gave back is forgotten at its closing notice, so that it
// never matches a later key of the user's.

#include <deque>
#include <span>

namespace qelt::os
{

class PostedKeys
{
public:
    struct Key {
        unsigned int code = 0;
        bool pressed = false;
        bool operator==(const Key&) const = default;
    };

    // A post of ours on its way: its keys in the order sent.
    void post(std::span<const Key> keys);
    // The notices around a post, as the system hands them back.
    void begins();
    void ends();
    // Whether a key just handed back (from the posting device or not) is one
    // of ours.
    bool take(Key key, bool fromPostingDevice);

private:
    // The posts whose closing notice has not come back, oldest first, each
    // with the keys it has not handed back yet.
    std::deque<std::deque<Key>> m_posts;
    // The oldest post's opening notice has come back.
    bool m_open = false;
};

} // namespace qelt::os
