#include "QeltPlatform/os/x11/X11SelectionText.h"

#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qelt::os::x11
{

namespace
{
// The owner's answer wakes the waiting read as soon as the connection's
// socket notifier hands it over; the read also looks again this often, for
// an answer that a query elsewhere read off the socket along the way.
constexpr auto kPoll = std::chrono::milliseconds(5);

// The whole of our property, taken off our window as it is read: for a text
// sent in pieces, taking a piece asks the owner for the next one.
struct Taken {
    Atom type = None;
    int format = 0;
    std::optional<QByteArray> bytes; // none when the property held no data
};

Taken takeProperty(Display* dpy, Window window, Atom property)
{
    Taken taken;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    XGetWindowProperty(
        dpy, window, property, 0, 1 << 24, True, AnyPropertyType, &taken.type, &taken.format, &count, &remaining, &raw);
    const XData<unsigned char> data(raw);
    if (data) {
        taken.bytes = QByteArray(reinterpret_cast<const char*>(data.get()), qsizetype(count));
    }
    return taken;
}
} // namespace

// One selection request in flight: SelectionNotify first, then, for a large
// text sent in pieces (INCR), one property change per piece until an empty one.
struct X11SelectionText::Request {
    unsigned long target = 0;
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

X11SelectionText::X11SelectionText(const char* selection, const char* property)
    : m_selection(selection)
    , m_property(property)
{
    m_handler = X11Connection::instance().addHandler([this](XEvent& event) { handle(event); });
}

X11SelectionText::~X11SelectionText()
{
    X11Connection::instance().removeHandler(m_handler);
}

void X11SelectionText::handle(XEvent& event)
{
    const auto request = m_request;
    if (!request || request->done) {
        return;
    }
    auto& x = X11Connection::instance();
    Display* dpy = x.display();
    const Atom transfer = x.atom(m_property.constData());
    if (event.type == SelectionNotify && event.xselection.requestor == x.window()
        && event.xselection.selection == x.atom(m_selection.constData())) {
        if (event.xselection.property == None) {
            request->refused = true;
            request->finish();
            return;
        }
        const Taken taken = takeProperty(dpy, x.window(), transfer);
        if (taken.type == x.atom("INCR")) {
            request->incremental = true;
        } else if (taken.bytes && taken.format == 8) {
            request->data = *taken.bytes;
            request->finish();
        } else {
            request->refused = true;
            request->finish();
        }
        return;
    }
    if (request->incremental && event.type == PropertyNotify && event.xproperty.window == x.window()
        && event.xproperty.atom == transfer && event.xproperty.state == PropertyNewValue) {
        const Taken taken = takeProperty(dpy, x.window(), transfer);
        if (taken.bytes && !taken.bytes->isEmpty()) {
            request->data.append(*taken.bytes);
        } else {
            request->finish();
        }
    }
}

QCoro::Task<std::optional<QString>> X11SelectionText::read(Duration timeout, CancelToken token)
{
    auto& x = X11Connection::instance();
    Display* dpy = x.display();
    if (!dpy || token.isCancelled()) {
        co_return std::nullopt;
    }
    const Atom selection = x.atom(m_selection.constData());
    if (XGetSelectionOwner(dpy, selection) == None) {
        co_return std::nullopt;
    }
    const Atom transfer = x.atom(m_property.constData());
    auto& platform = current();
    const auto deadline = platform.clock().now() + timeout;
    // UTF-8 first; owners that know only Latin-1 text refuse it and get asked
    // again, and last comes the name some owners give their text alone.
    struct Target {
        const char* name;
        bool latin1;
    };
    for (const Target target :
        { Target { "UTF8_STRING", false }, Target { "STRING", true }, Target { "text/plain;charset=utf-8", false } }) {
        auto request = std::make_shared<Request>();
        request->target = x.atom(target.name);
        m_request = request;
        XDeleteProperty(dpy, x.window(), transfer);
        XConvertSelection(dpy, selection, request->target, transfer, x.window(), CurrentTime);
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
            co_return target.latin1 ? QString::fromLatin1(request->data) : QString::fromUtf8(request->data);
        }
    }
    co_return std::nullopt;
}

} // namespace qelt::os::x11
