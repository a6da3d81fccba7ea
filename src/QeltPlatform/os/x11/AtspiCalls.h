#pragma once

// The AT-SPI calls that the accessibility backend and the browser-address
// reader share. A failed call is an absent answer (an empty string, a null
// object, ATSPI_ROLE_INVALID); a caller that must tell a bus time-out from
// other failures passes an error holder and asks isTimeout().

#include "QeltCore/glib/GLibHolders.h"

#include <QString>

#include <atspi/atspi.h>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

class QObject;
class QThread;

namespace qelt::os::x11::atspi
{

using Accessible = glib::Object<AtspiAccessible>;

// How long any one call waits for an application's answer, so that a frozen
// application never freezes us.
constexpr int kCallTimeoutMs = 300;

// Connects to the accessibility bus (a second call, or one after another
// library connected, is harmless) and bounds every call by kCallTimeoutMs.
bool connect();

// The one thread of the process that calls libatspi: it connects there, its
// GLib main context receives the bus's messages and events, and every
// AT-SPI object is used and released there. Started on first use, never
// stopped (the process's end ends it).
class Thread
{
public:
    static Thread& instance();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Whether the caller runs on it.
    bool isCurrent() const;
    // Whether the accessibility bus could be reached. Known there from the
    // first piece of work on; elsewhere false until it has connected.
    bool connected() const
    {
        return m_connected.load();
    }
    // Queues `work` there.
    void post(std::function<void()> work);
    // Runs `work` there and waits for it; at once when already there.
    void call(const std::function<void()>& work);
    // How many times another thread has waited for work there.
    quint64 waits() const
    {
        return m_waits.load();
    }
    // Whatever the caller's result, computed there.
    template <class F> auto compute(F&& work)
    {
        using Result = std::invoke_result_t<F&>;
        std::optional<Result> result;
        call([&] { result.emplace(work()); });
        return std::move(*result);
    }
    // Drops a reference to an AT-SPI object there.
    void release(AtspiAccessible* accessible);

private:
    Thread();
    void start();
    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr;
    GMainContext* m_context = nullptr;
    std::atomic<bool> m_connected = false;
    std::atomic<quint64> m_waits = 0;
};

QString fromUtf8(const glib::String& text);

bool contains(AtspiStateSet* states, AtspiStateType state);
bool hasState(AtspiAccessible* accessible, AtspiStateType state);

// -1 when the count could not be read.
int childCount(AtspiAccessible* accessible, glib::Error* error = nullptr);
Accessible childAt(AtspiAccessible* accessible, int index, glib::Error* error = nullptr);
AtspiRole roleOf(AtspiAccessible* accessible, glib::Error* error = nullptr);
QString nameOf(AtspiAccessible* accessible, glib::Error* error = nullptr);
std::optional<qint32> processOf(AtspiAccessible* accessible, glib::Error* error = nullptr);
// The text between two toolkit offsets; -1 as the end reads to the end.
std::optional<QString> textRange(AtspiText* text, int start, int end, glib::Error* error = nullptr);

// Whether a failure was the bus giving up on an application that did not
// answer in time (AT-SPI says so only in the message).
bool isTimeout(const GError* error);

// The AT-SPI application of a process, never our own: our interface would
// answer on the thread that waits for the answer, which only costs the
// time-out. `visited`, when given, sees the error of each application read
// and ends the search by answering false.
Accessible findApplication(qint32 pid, const std::function<bool(const GError*)>& visited = {});

} // namespace qelt::os::x11::atspi
