#include "QeltPlatform/os/x11/AtspiCalls.h"

#include <unistd.h>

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
