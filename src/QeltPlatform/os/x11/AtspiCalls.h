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
// AT-SPI object is used and released there. Started on first use; stopped
// as the program ends (stop()), while the application object still exists:
// Qt hands no queued work to another thread once that object has gone, so a
// call made after it would return without having run.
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
    // Queues `work` there; once the thread has stopped, `work` is dropped.
    void post(std::function<void()> work);
    // Runs `work` there and waits for it; at once when already there. Once
    // the thread has stopped, nothing runs.
    void call(const std::function<void()>& work);
    // How many times another thread has waited for work there.
    quint64 waits() const
    {
        return m_waits.load();
    }
    // Whatever the caller's result, computed there; an absent answer (the
    // result's empty value) once the thread has stopped.
    template <class F> auto compute(F&& work)
    {
        using Result = std::invoke_result_t<F&>;
        std::optional<Result> result;
        call([&] { result.emplace(work()); });
        return result ? std::move(*result) : Result {};
    }
    // Drops a reference to an AT-SPI object there.
    void release(AtspiAccessible* accessible);

    // Main thread, as the program ends, while the application object exists:
    // the work queued so far runs, then `last` (what must let go of the bus
    // while the thread still listens to it), then the thread ends. From then
    // on no work runs there, and no thread of ours calls libatspi. False when
    // the thread did not leave its loop within `waitMs`.
    bool stop(const std::function<void()>& last, int waitMs);

private:
    Thread();
    void start();
    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr;
    GMainContext* m_context = nullptr;
    std::atomic<bool> m_connected = false;
    std::atomic<bool> m_stopped = false;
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
