#include "QeltPlatform/os/x11/X11ScreenSaver.h"

#include "QeltCore/glib/GLibHolders.h"

#include <gio/gio.h>

namespace qelt::os::x11
{

namespace
{
constexpr const char* kName = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr int kTimeoutMs = 1000;
} // namespace

struct ScreenSaverWatch::State {
    bool active = false;
    std::function<void(bool)> onChange;
    glib::Object<GCancellable> cancellable { g_cancellable_new() };
    glib::Object<GDBusConnection> bus;
    guint signal = 0;
    guint watch = 0;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State()
    {
        g_cancellable_cancel(cancellable.get());
        if (watch != 0) {
            g_bus_unwatch_name(watch);
        }
        if (signal != 0 && bus) {
            g_dbus_connection_signal_unsubscribe(bus.get(), signal);
        }
    }

    void set(bool now)
    {
        if (now == active) {
            return;
        }
        active = now;
        if (onChange) {
            const auto handler = onChange;
            handler(now);
        }
    }

    // Async callbacks carry a weak reference: the watch may be gone by then.
    using Weak = std::weak_ptr<State>;

    static void busReady(GObject*, GAsyncResult* result, gpointer data)
    {
        const std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
        glib::Error error;
        glib::Object<GDBusConnection> connection(g_bus_get_finish(result, error.out()));
        const auto self = weak->lock();
        if (!self || !connection) {
            return;
        }
        self->bus = std::move(connection);
        // Lockers differ in the object they announce from: any path counts.
        self->signal = g_dbus_connection_signal_subscribe(self->bus.get(), kName, kName, "ActiveChanged", nullptr,
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &State::activeChanged, self.get(), nullptr);
        self->watch = g_bus_watch_name_on_connection(self->bus.get(), kName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            &State::appeared, &State::vanished, self.get(), nullptr);
    }

    static void activeChanged(
        GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data)
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
            return;
        }
        gboolean active = FALSE;
        g_variant_get(parameters, "(b)", &active);
        static_cast<State*>(data)->set(active);
    }

    static void appeared(GDBusConnection* connection, const gchar*, const gchar*, gpointer data)
    {
        auto* self = static_cast<State*>(data);
        // Asked without waiting; the answer comes through the main loop.
        g_dbus_connection_call(connection, kName, kPath, kName, "GetActive", nullptr, G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, self->cancellable.get(), &State::answered,
            new Weak(self->weakSelf));
    }

    static void vanished(GDBusConnection*, const gchar*, gpointer data)
    {
        static_cast<State*>(data)->set(false);
    }

    static void answered(GObject* source, GAsyncResult* result, gpointer data)
    {
        const std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
        glib::Error error;
        const glib::Owned<GVariant, g_variant_unref> reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        const auto self = weak->lock();
        if (!self || !reply) {
            return;
        }
        gboolean active = FALSE;
        g_variant_get(reply.get(), "(b)", &active);
        self->set(active);
    }

    Weak weakSelf;
};

ScreenSaverWatch::ScreenSaverWatch()
    : m_state(std::make_shared<State>())
{
    m_state->weakSelf = m_state;
    g_bus_get(G_BUS_TYPE_SESSION, m_state->cancellable.get(), &State::busReady, new State::Weak(m_state));
}

ScreenSaverWatch::~ScreenSaverWatch() = default;

bool ScreenSaverWatch::isActive() const
{
    return m_state->active;
}

void ScreenSaverWatch::setOnChange(std::function<void(bool)> handler)
{
    m_state->onChange = std::move(handler);
}

} // namespace qelt::os::x11
