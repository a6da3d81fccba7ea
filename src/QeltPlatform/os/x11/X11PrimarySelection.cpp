#include "QeltPlatform/os/x11/X11PrimarySelection.h"

#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace qelt::os::x11
{

namespace
{
// The owner's answer wakes the waiting read as soon as the connection's
// socket notifier hands it over; the read also looks again this often, for
// an answer that a query elsewhere read off the socket along the way.
constexpr auto kPoll = std::chrono::milliseconds(5);
constexpr const char* kTransferProperty = "_QELT_PRIMARY";
} // namespace

// One selection request in flight: SelectionNotify first, then, for a large
// text sent in pieces (INCR), one property change per piece until an empty one.
struct X11PrimarySelection::Request {
    unsigned long target = 0;
    bool notified = false;
    bool refused = false;
    bool incremental = false;
    bool done = false;
    QByteArray data;
    // Cancelled once the request is done: ends the read's wait at once.
    CancelSource answered;

    void finish()
    {
        done = true;
        answered.cancel();
    }
};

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
    auto& x = X11Connection::instance();
    const int base = x.xfixesEventBase();
    if (base >= 0 && event.type == base + XFixesSelectionNotify) {
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notify.selection == XA_PRIMARY) {
            m_changedAtServer = notify.timestamp;
        }
        return;
    }
    const auto request = m_request;
    if (!request || request->done) {
        return;
    }
    Display* dpy = x.display();
    const Atom transfer = x.atom(kTransferProperty);
    if (event.type == SelectionNotify && event.xselection.requestor == x.window()
        && event.xselection.selection == XA_PRIMARY) {
        request->notified = true;
        if (event.xselection.property == None) {
            request->refused = true;
            request->finish();
            return;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* raw = nullptr;
        XGetWindowProperty(
            dpy, x.window(), transfer, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count, &remaining, &raw);
        const XData<unsigned char> data(raw);
        if (type == x.atom("INCR")) {
            request->incremental = true;
        } else if (data && format == 8) {
            request->data = QByteArray(reinterpret_cast<const char*>(data.get()), int(count));
            request->finish();
        } else {
            request->refused = true;
            request->finish();
        }
        return;
    }
    if (request->incremental && event.type == PropertyNotify && event.xproperty.window == x.window()
        && event.xproperty.atom == transfer && event.xproperty.state == PropertyNewValue) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* raw = nullptr;
        XGetWindowProperty(
            dpy, x.window(), transfer, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count, &remaining, &raw);
        const XData<unsigned char> data(raw);
        if (data && count > 0) {
            request->data.append(reinterpret_cast<const char*>(data.get()), int(count));
        } else {
            request->finish();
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
    auto& x = X11Connection::instance();
    Display* dpy = x.display();
    if (!dpy || XGetSelectionOwner(dpy, XA_PRIMARY) == None) {
        co_return std::nullopt;
    }
    auto& platform = current();
    const auto deadline = platform.clock().now() + timeout;
    // UTF-8 first; owners that know only Latin-1 text refuse it and get asked again.
    for (const char* targetName : { "UTF8_STRING", "STRING" }) {
        auto request = std::make_shared<Request>();
        request->target = x.atom(targetName);
        m_request = request;
        XDeleteProperty(dpy, x.window(), x.atom(kTransferProperty));
        XConvertSelection(dpy, XA_PRIMARY, request->target, x.atom(kTransferProperty), x.window(), CurrentTime);
        XFlush(dpy);
        // Woken by the answer or by the caller giving up, whichever comes first.
        const CancelToken woken = request->answered.token();
        const CancelSubscription forwarded = token.onCancel([request] { request->answered.cancel(); });
        while (!request->done) {
            x.processEvents();
            if (request->done || token.isCancelled() || platform.clock().now() >= deadline) {
                break;
            }
            co_await platform.scheduler().sleep(kPoll, woken);
        }
        if (m_request == request) {
            m_request.reset();
        }
        if (!request->done || token.isCancelled()) {
            co_return std::nullopt;
        }
        if (!request->refused) {
            co_return QLatin1String(targetName) == QLatin1String("STRING") ? QString::fromLatin1(request->data)
                                                                           : QString::fromUtf8(request->data);
        }
    }
    co_return std::nullopt;
}

} // namespace qelt::os::x11
