#pragma once

// Tells the keys we post ourselves from everyone else's as the window system
// hands every key back. Each post of ours is announced before its first key
// and after its last by two notices that the system keeps in order with the
// keys (on X11, property changes on a window of ours sent around the XTest
// requests on the same connection); its keys come back in the order they
// were sent, from the device that carries posted keys. Other programs that
// post keys (xdotool, VNC servers, on-screen keyboards) share that device
// with us, so the device alone would hide real input.

#include <QtGlobal>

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

    // A post of ours on its way: its keys in the order sent, at `nowMs`.
    void post(std::span<const Key> keys, qint64 nowMs);
    // The notices around a post, as the system hands them back.
    void begins();
    void ends();
    // Whether a key just handed back (from the posting device or not) is one
    // of ours; `nowMs` on the clock of `post`.
    bool take(Key key, bool fromPostingDevice, qint64 nowMs);

private:
    struct Posted {
        Key key;
        qint64 sentMs = 0;
    };
    int m_bracketDepth = 0;
    std::deque<Posted> m_posted;
};

} // namespace qelt::os
