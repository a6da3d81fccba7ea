#include "QeltPlatform/os/x11/X11ScreenSaver.h"

#include "QeltCore/glib/GLibHolders.h"

#include <gio/gio.h>

namespace qelt::os::x11::ScreenSaver
{

namespace
{
constexpr int kTimeoutMs = 300;
}

bool isActive()
{
    glib::Error error;
    const glib::Object<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
        return false;
    }
    const glib::Owned<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(bus.get(),
        "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "GetActive",
        nullptr, G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, error.out()));
    if (!reply) {
        return false;
    }
    gboolean active = FALSE;
    g_variant_get(reply.get(), "(b)", &active);
    return active;
}

} // namespace qelt::os::x11::ScreenSaver
