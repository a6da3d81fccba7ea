#include "QeltPlatform/os/x11/X11PrimarySelection.h"

#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace qelt::os::x11
{

X11PrimarySelection::X11PrimarySelection()
{
    auto& x = X11Connection::instance();
    // Open the connection now: owner changes are only seen from then on.
    x.display();
    m_handler = x.addHandler([this](XEvent& event) { handle(event); });
}

X11PrimarySelection::~X11PrimarySelection()
{
    X11Connection::instance().removeHandler(m_handler);
}

void X11PrimarySelection::handle(XEvent& event)
{
    const int base = X11Connection::instance().xfixesEventBase();
    if (base >= 0 && event.type == base + XFixesSelectionNotify) {
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notify.selection == XA_PRIMARY) {
            m_changedAtServer = notify.timestamp;
            ++m_changes;
        }
    }
}

std::optional<TimePoint> X11PrimarySelection::lastChange()
{
    auto& x = X11Connection::instance();
    const auto serverNow = x.serverTime();
    if (!serverNow || !m_changedAtServer) {
        return std::nullopt;
    }
    // Server time is a 32-bit millisecond counter: unsigned subtraction keeps
    // the age right across its wrap.
    const auto age = std::chrono::milliseconds(quint32(*serverNow) - quint32(*m_changedAtServer));
    return current().clock().now() - age;
}

bool X11PrimarySelection::isOwnedByFrontApplication()
{
    auto& x = X11Connection::instance();
    Display* dpy = x.display();
    if (!dpy) {
        return false;
    }
    const Window owner = XGetSelectionOwner(dpy, XA_PRIMARY);
    const auto active = x.activeWindow();
    return owner != None && active && x.sameClient(owner, *active);
}

QCoro::Task<std::optional<QString>> X11PrimarySelection::readText(Duration timeout, CancelToken token)
{
    return m_text.read(timeout, std::move(token));
}

} // namespace qelt::os::x11
