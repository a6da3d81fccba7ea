#pragma once

// Owning holders for the C objects of GLib and the libraries built on it
// (GObject, GIO, AT-SPI, libsecret). Each frees its object once, with the
// function that kind of object needs, on every way out of a scope. Holders
// are move-only, because a copy would free the object twice; a borrowed
// GObject that must stay alive is taken with glib::ref, which adds a
// reference of its own.
//
// AT-SPI's and libsecret's objects are GObjects (Object<AtspiAccessible>,
// Object<SecretItem>); their few free functions of their own are named at the
// point of use: Owned<SecretValue, secret_value_unref>.

#include <glib-object.h>
#include <glib.h>

#include <utility>

namespace qelt::glib
{

// Owns a T* and frees it with Free(pointer).
template <typename T, auto Free> class Owned
{
public:
    Owned() = default;
    explicit Owned(T* pointer) noexcept
        : m_pointer(pointer)
    {
    }
    ~Owned()
    {
        reset();
    }
    Owned(Owned&& other) noexcept
        : m_pointer(other.release())
    {
    }
    Owned& operator=(Owned&& other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    T* get() const noexcept
    {
        return m_pointer;
    }
    T* operator->() const noexcept
    {
        return m_pointer;
    }
    explicit operator bool() const noexcept
    {
        return m_pointer != nullptr;
    }

    // Gives up ownership: the caller frees what is returned.
    [[nodiscard]] T* release() noexcept
    {
        return std::exchange(m_pointer, nullptr);
    }
    void reset(T* pointer = nullptr) noexcept
    {
        if (T* old = std::exchange(m_pointer, pointer)) {
            Free(old);
        }
    }
    // For a C function that hands out an object through a T** argument (a
    // GError, say): frees what is held, then lets the function fill it in.
    T** out() noexcept
    {
        reset();
        return &m_pointer;
    }

private:
    T* m_pointer = nullptr;
};

namespace detail
{
inline void unrefObject(gpointer object)
{
    g_object_unref(object);
}
inline void freeMemory(gpointer memory)
{
    g_free(memory);
}
inline void freeObjectList(GList* list)
{
    g_list_free_full(list, g_object_unref);
}
} // namespace detail

// A GObject (or an object of a library built on GObject) and its reference.
template <typename T> using Object = Owned<T, detail::unrefObject>;
// A block from g_malloc: a string, or a plain struct a library handed out.
template <typename T> using Memory = Owned<T, detail::freeMemory>;
using String = Memory<gchar>;
using Error = Owned<GError, g_error_free>;
using HashTable = Owned<GHashTable, g_hash_table_unref>;
using Array = Owned<GArray, g_array_unref>;
using StringArray = Owned<gchar*, g_strfreev>;
// A list that owns a reference to each GObject in it.
using ObjectList = Owned<GList, detail::freeObjectList>;

// A holder of its own reference to a borrowed object (one handed out with
// "transfer none").
template <typename T> Object<T> ref(T* object)
{
    return Object<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

} // namespace qelt::glib
