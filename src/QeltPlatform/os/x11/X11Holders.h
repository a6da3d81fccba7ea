#pragma once

// Owning holders for what Xlib and its extensions hand out, as glib::Owned is
// for GLib: each frees its object once, with the function that kind of object
// needs, on every way out of a scope. Move-only, as a copy would free twice.
//
//     XData<unsigned char> bytes(raw);             // XFree
//     Owned<XModifierKeymap, XFreeModifiermap> map(XGetModifierMapping(dpy));

#include <memory>

// Xlib's own header defines names (Status, None, Bool) that Qt's headers use:
// it stays out of ours.
typedef struct _XDisplay Display;

namespace qelt::os::x11
{

template <typename T, auto Free> struct FreeWith {
    void operator()(T* pointer) const noexcept
    {
        Free(pointer);
    }
};

// Owns a T* and frees it with Free(pointer).
template <typename T, auto Free> using Owned = std::unique_ptr<T, FreeWith<T, Free>>;

namespace detail
{
void freeData(void* data) noexcept;
void closeDisplay(Display* display) noexcept;
void freeStringList(char** list) noexcept;
} // namespace detail

// Memory Xlib allocated for a reply (properties, class hints, window lists).
template <typename T> using XData = Owned<T, detail::freeData>;
// A connection of our own to the X server, closed as it goes.
using DisplayConnection = Owned<Display, detail::closeDisplay>;
// The list of Xutf8TextPropertyToTextList and its kind.
using StringList = Owned<char*, detail::freeStringList>;

} // namespace qelt::os::x11
