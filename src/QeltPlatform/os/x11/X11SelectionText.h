#pragma once

// The text of a selection (PRIMARY, CLIPBOARD), or what it holds for any
// target, fetched with our own selection request on our own connection: the
// owner's answer, and for a large one its pieces (INCR), come in as events
// while the main thread goes on, so a slow owner costs at most the time-out
// and never a frame. Only the list of targets and data targets are asked for,
// never one that makes the owner act.

#include "QeltCore/time/Cancellation.h"
#include "QeltCore/time/Clock.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

typedef union _XEvent XEvent;

namespace qelt::os::x11
{

class X11SelectionText
{
public:
    // `selection` names the selection ("PRIMARY", "CLIPBOARD"); `property`
    // is the property of our window that its transfers use, one per reader.
    X11SelectionText(const char* selection, const char* property);
    ~X11SelectionText();
    X11SelectionText(const X11SelectionText&) = delete;
    X11SelectionText& operator=(const X11SelectionText&) = delete;

    // Its text, waiting at most the time-out for the owner to hand it over.
    // Nothing when no one owns the selection, it holds no text, the owner
    // does not answer in time, or the token is cancelled first.
    QCoro::Task<std::optional<QString>> read(Duration timeout, CancelToken token = {});

    // What the owner hands over for one target: the bytes in the target's
    // format (items of 8, 16 or 32 bits, a 32-bit item as 4 bytes), or none
    // where it refused the target.
    struct Answer {
        int format = 0;
        std::optional<QByteArray> bytes;
    };
    // The owner's answer for `target`, waiting at most the time-out for the
    // whole of it. Nothing when the owner does not answer in time or the
    // token is cancelled first. Only for targets that do not make the owner
    // act (never DELETE).
    QCoro::Task<std::optional<Answer>> answer(unsigned long target, Duration timeout, CancelToken token = {});
    // Whether anyone owns the selection: a question to the X server alone.
    bool owned();

private:
    struct Request;
    void handle(XEvent& event);
    // Asks the owner for one target and waits for the whole answer (a
    // refusal included); nothing when the deadline passes or the token is
    // cancelled first.
    QCoro::Task<std::shared_ptr<Request>> transfer(unsigned long target, TimePoint deadline, CancelToken token);

    QByteArray m_selection;
    QByteArray m_property;
    quint64 m_handler = 0;
    std::shared_ptr<Request> m_request;
};

} // namespace qelt::os::x11
