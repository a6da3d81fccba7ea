#pragma once

// The PRIMARY selection: who owns it, when it last changed (from XFixes owner
// notifications, timed by the server's own clock so that a late look does not
// make an old change look new), and its text, fetched with our own selection
// request so that a slow owner costs at most the time-out.

#include "QeltPlatform/os/PrimarySelection.h"
#include "QeltPlatform/os/x11/X11SelectionText.h"

typedef union _XEvent XEvent;

namespace qelt::os::x11
{

class X11PrimarySelection final : public PrimarySelection
{
public:
    X11PrimarySelection();
    ~X11PrimarySelection() override;

    std::optional<TimePoint> lastChange() override;
    quint64 changeCount() override
    {
        return m_changes;
    }
    bool isOwnedByFrontApplication() override;
    QCoro::Task<std::optional<QString>> readText(Duration timeout, CancelToken token = {}) override;

private:
    void handle(XEvent& event);

    quint64 m_handler = 0;
    std::optional<unsigned long> m_changedAtServer; // server milliseconds
    quint64 m_changes = 0;
    X11SelectionText m_text { "PRIMARY", "_QELT_PRIMARY" };
};

} // namespace qelt::os::x11
