#pragma once

// The text of a selection (PRIMARY, CLIPBOARD) fetched with our own selection
// request on our own connection: the owner's answer, and for a large text its
// pieces (INCR), come in as events while the main thread goes on, so a slow
// owner costs at most the time-out and never a frame. Only the list of
// targets and text targets are asked for, never one that makes the owner act.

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
