#include "QeltPlatform/os/x11/AtspiCalls.h"

#include <atspi/atspi-gmain.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <dlfcn.h>
#include <unistd.h>

namespace
{
// The AT-SPI thread's own context, on that thread; null on every other.
thread_local GMainContext* t_ownContext = nullptr;
} // namespace

// libatspi attaches the connections it opens to the default context: the
// accessibility bus when it connects, and the connection an application
// offers of its own (GTK does) when that application is first met. The
// default context is the main thread's, whose loop would then take part in
// every call and could run libatspi's handlers there, beside this thread.
// Asked from the AT-SPI thread, such a connection goes to that thread's
// context instead; everything else reaches libatspi unchanged.
extern "C" void atspi_dbus_connection_setup_with_g_main(DBusConnection* connection, GMainContext* context)
{
    using Setup = void (*)(DBusConnection*, GMainContext*);
    static const auto library = reinterpret_cast<Setup>(dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
    if (!library) {
        return;
    }
    if (t_ownContext && (!context || context == g_main_context_default())) {
        context = t_ownContext;
    }
    library(connection, context);
}

namespace qelt::os::x11::atspi
{

namespace
{

// The caller's error holder, or one of our own that is dropped.
class ErrorSlot
{
public:
    explicit ErrorSlot(glib::Error* given)
        : m_error(given ? given : &m_own)
    {
    }
    GError** out()
    {
        return m_error->out();
    }
    bool failed() const
    {
        return bool(*m_error);
    }

private:
    glib::Error m_own;
    glib::Error* m_error;
};

} // namespace

bool connect()
{
    // atspi_init answers 1 when it was already initialised by someone else.
    const int status = atspi_init();
    if (status != 0 && status != 1) {
        return false;
    }
    atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
    return true;
}

Thread& Thread::instance()
{
    // Never destroyed: elements may be released until the very end.
    static Thread* thread = [] {
        auto* created = new Thread();
        created->start();
        return created;
    }();
    return *thread;
}

Thread::Thread() = default;

void Thread::start()
{
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("qelt-atspi"));
    m_worker = new QObject();
    m_worker->moveToThread(m_thread);
    m_thread->start();
    // Connecting asks the session bus for the accessibility bus and may wait
    // for its launcher: queued, so that the program's start does not wait.
    // Everything asked of the thread later runs after it.
    post([this] {
        // Qt's GLib event dispatcher gives each thread a context of its own
        // and makes it the thread's default; without it (QT_NO_GLIB) the
        // context is ours to run.
        m_context = g_main_context_get_thread_default();
        if (!m_context) {
            m_context = g_main_context_new();
            g_main_context_push_thread_default(m_context);
            auto* pump = new QTimer(m_worker);
            QObject::connect(pump, &QTimer::timeout, m_worker, [context = m_context] {
                while (g_main_context_iteration(context, FALSE)) { }
            });
            pump->start(10);
        }
        t_ownContext = m_context;
        m_connected = connect();
        if (m_connected) {
            atspi_set_main_context(m_context);
        }
    });
}

bool Thread::isCurrent() const
{
    return QThread::currentThread() == m_thread;
}

void Thread::post(std::function<void()> work)
{
    if (m_stopped.load()) {
        return;
    }
    QMetaObject::invokeMethod(
        m_worker, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

void Thread::call(const std::function<void()>& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    if (m_stopped.load()) {
        return;
    }
    ++m_waits;
    QMetaObject::invokeMethod(
        m_worker, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void Thread::release(AtspiAccessible* accessible)
{
    if (!accessible) {
        return;
    }
    if (isCurrent() || !m_thread->isRunning()) {
        g_object_unref(accessible);
        return;
    }
    post([accessible] { g_object_unref(accessible); });
}

bool Thread::stop(const std::function<void()>& last, int waitMs)
{
    if (m_stopped.load()) {
        return !m_thread->isRunning();
    }
    // Behind everything queued before: the work queued so far runs first.
    call(last);
    m_stopped = true;
    m_thread->quit();
    return m_thread->wait(QDeadlineTimer(waitMs));
}

QString fromUtf8(const glib::String& text)
{
    return text ? QString::fromUtf8(text.get()) : QString();
}

bool contains(AtspiStateSet* states, AtspiStateType state)
{
    return states && atspi_state_set_contains(states, state);
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state)
{
    const glib::Object<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
    return contains(states.get(), state);
}

int childCount(AtspiAccessible* accessible, glib::Error* error)
{
    ErrorSlot slot(error);
    const int count = atspi_accessible_get_child_count(accessible, slot.out());
    return slot.failed() ? -1 : count;
}

Accessible childAt(AtspiAccessible* accessible, int index, glib::Error* error)
{
    ErrorSlot slot(error);
    return Accessible(atspi_accessible_get_child_at_index(accessible, index, slot.out()));
}

AtspiRole roleOf(AtspiAccessible* accessible, glib::Error* error)
{
    ErrorSlot slot(error);
    const AtspiRole role = atspi_accessible_get_role(accessible, slot.out());
    return slot.failed() ? ATSPI_ROLE_INVALID : role;
}

QString nameOf(AtspiAccessible* accessible, glib::Error* error)
{
    ErrorSlot slot(error);
    return fromUtf8(glib::String(atspi_accessible_get_name(accessible, slot.out())));
}

std::optional<qint32> processOf(AtspiAccessible* accessible, glib::Error* error)
{
    ErrorSlot slot(error);
    const guint pid = atspi_accessible_get_process_id(accessible, slot.out());
    if (slot.failed() || pid == 0) {
        return std::nullopt;
    }
    return qint32(pid);
}

std::optional<QString> textRange(AtspiText* text, int start, int end, glib::Error* error)
{
    ErrorSlot slot(error);
    const glib::String raw(atspi_text_get_text(text, start, end, slot.out()));
    if (slot.failed() || !raw) {
        return std::nullopt;
    }
    return fromUtf8(raw);
}

bool isTimeout(const GError* error)
{
    if (!error) {
        return false;
    }
    const QString message = QString::fromUtf8(error->message ? error->message : "");
    return message.contains(QLatin1String("NoReply")) || message.contains(QLatin1String("Timeout"))
        || message.contains(QLatin1String("timed out"), Qt::CaseInsensitive);
}

Accessible findApplication(qint32 pid, const std::function<bool(const GError*)>& visited)
{
    if (pid <= 0 || pid == qint32(getpid())) {
        return {};
    }
    const Accessible desktop(atspi_get_desktop(0));
    if (!desktop) {
        return {};
    }
    glib::Error countError;
    const int count = childCount(desktop.get(), &countError);
    if (visited && !visited(countError.get())) {
        return {};
    }
    for (int i = 0; i < count; ++i) {
        glib::Error error;
        Accessible app = childAt(desktop.get(), i, &error);
        if (app && processOf(app.get(), &error) == pid) {
            return app;
        }
        if (visited && !visited(error.get())) {
            return {};
        }
    }
    return {};
}

} // namespace qelt::os::x11::atspi
