#include "QeltPlatform/os/x11/X11SelectionText.h"

#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/x11/X11Connection.h"

#include <QList>
#include <QStringDecoder>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace qelt::os::x11
{

namespace
{
// The owner's answer wakes the waiting read as soon as the connection's
// socket notifier hands it over; the read also looks again this often, for
// an answer that a query elsewhere read off the socket along the way.
constexpr auto kPoll = std::chrono::milliseconds(5);
// A large text is decoded this much at a time, one turn of the event loop
// each, so that a megabyte costs the main thread well under a frame at once.
constexpr qsizetype kDecodeSlice = 128 * 1024;

// The text targets, in the order Qt prefers them; TEXT is taken as Latin-1,
// as Qt takes it.
struct TextTarget {
    const char* name;
    QStringDecoder::Encoding encoding;
};
constexpr TextTarget kTextTargets[] = {
    { "UTF8_STRING", QStringDecoder::Utf8 },
    { "STRING", QStringDecoder::Latin1 },
    { "TEXT", QStringDecoder::Latin1 },
    { "text/plain;charset=utf-8", QStringDecoder::Utf8 },
};

// The whole of our property, taken off our window as it is read: for a text
// sent in pieces, taking a piece asks the owner for the next one. Xlib hands
// 32-bit items as longs.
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
        const qsizetype itemSize = taken.format == 32 ? qsizetype(sizeof(long)) : taken.format == 16 ? 2 : 1;
        taken.bytes = QByteArray(reinterpret_cast<const char*>(data.get()), qsizetype(count) * itemSize);
    }
    return taken;
}
} // namespace

// One selection request in flight: SelectionNotify first, then, for a large
// answer sent in pieces (INCR), one property change per piece until an empty
// one. The pieces are only kept as they come; the read decodes them.
struct X11SelectionText::Request {
    unsigned long target = 0;
    // The read that made it gives up then at the latest.
    TimePoint deadline;
    bool refused = false;
    bool incremental = false;
    bool done = false;
    int format = 0;
    QList<QByteArray> pieces;
    qsizetype size = 0;
    // Cancelled once the request is done: ends the read's wait at once.
    CancelSource answered;

    void add(const QByteArray& piece, int pieceFormat)
    {
        format = pieceFormat;
        pieces.append(piece);
        size += piece.size();
    }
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
    // Only the answer to this reader's own request: another reader of the
    // same selection asks for its own target into its own property.
    if (event.type == SelectionNotify && event.xselection.requestor == x.window()
        && event.xselection.selection == x.atom(m_selection.constData()) && event.xselection.target == request->target
        && (event.xselection.property == transfer || event.xselection.property == None)) {
        if (event.xselection.property == None) {
            request->refused = true;
            request->finish();
            return;
        }
        const Taken taken = takeProperty(dpy, x.window(), transfer);
        if (taken.type == x.atom("INCR")) {
            request->incremental = true;
        } else if (taken.bytes) {
            request->add(*taken.bytes, taken.format);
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
            request->add(*taken.bytes, taken.format);
        } else {
            request->finish();
        }
    }
}

QCoro::Task<std::shared_ptr<X11SelectionText::Request>> X11SelectionText::transfer(
    unsigned long target, TimePoint deadline, CancelToken token)
{
    auto& x = X11Connection::instance();
    Display* dpy = x.display();
    auto& platform = current();
    const Atom transfer = x.atom(m_property.constData());
    // One request at a time, as they share one property: a read that comes
    // while another is under way waits for it to end.
    while (m_request && !m_request->done && platform.clock().now() < m_request->deadline) {
        if (token.isCancelled() || platform.clock().now() >= deadline) {
            co_return std::shared_ptr<Request>();
        }
        x.processEvents();
        co_await platform.scheduler().sleep(kPoll, token);
    }
    auto request = std::make_shared<Request>();
    request->target = target;
    request->deadline = deadline;
    m_request = request;
    XDeleteProperty(dpy, x.window(), transfer);
    XConvertSelection(dpy, x.atom(m_selection.constData()), target, transfer, x.window(), CurrentTime);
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
        co_return std::shared_ptr<Request>();
    }
    co_return request;
}

bool X11SelectionText::owned()
{
    auto& x = X11Connection::instance();
    Display* dpy = x.display();
    return dpy && XGetSelectionOwner(dpy, x.atom(m_selection.constData())) != None;
}

QCoro::Task<std::optional<X11SelectionText::Answer>> X11SelectionText::answer(
    unsigned long target, Duration timeout, CancelToken token)
{
    if (!X11Connection::instance().display() || token.isCancelled()) {
        co_return std::nullopt;
    }
    const auto received = co_await transfer(target, current().clock().now() + timeout, token);
    if (!received) {
        co_return std::nullopt;
    }
    Answer answer;
    if (received->refused) {
        co_return answer;
    }
    answer.format = received->format;
    QByteArray bytes;
    bytes.reserve(received->size);
    for (const QByteArray& piece : std::as_const(received->pieces)) {
        bytes += piece;
    }
    if (received->format == 32) {
        // Xlib hands 32-bit items as longs; the wire, and every other
        // client, has them as 4 bytes.
        QByteArray items;
        const auto* longs = reinterpret_cast<const long*>(bytes.constData());
        const qsizetype count = bytes.size() / qsizetype(sizeof(long));
        items.reserve(count * 4);
        for (qsizetype i = 0; i < count; ++i) {
            const auto item = quint32(static_cast<unsigned long>(longs[i]));
            items.append(reinterpret_cast<const char*>(&item), 4);
        }
        bytes = items;
    }
    answer.bytes = bytes;
    co_return answer;
}

QCoro::Task<std::optional<QString>> X11SelectionText::read(Duration timeout, CancelToken token)
{
    auto& x = X11Connection::instance();
    Display* dpy = x.display();
    if (!dpy || token.isCancelled()) {
        co_return std::nullopt;
    }
    if (XGetSelectionOwner(dpy, x.atom(m_selection.constData())) == None) {
        co_return std::nullopt;
    }
    auto& platform = current();
    const auto deadline = platform.clock().now() + timeout;
    // The owner says which targets it offers; some answer a target they do
    // not offer with bytes in another encoding. An owner that does not say
    // is asked for each text target in turn.
    const auto offered = co_await transfer(x.atom("TARGETS"), deadline, token);
    if (!offered) {
        co_return std::nullopt;
    }
    QList<unsigned long> listed;
    if (!offered->refused && offered->format == 32) {
        for (const QByteArray& piece : std::as_const(offered->pieces)) {
            const auto* atoms = reinterpret_cast<const long*>(piece.constData());
            for (qsizetype i = 0; i < piece.size() / qsizetype(sizeof(long)); ++i) {
                listed.append(static_cast<unsigned long>(atoms[i]));
            }
        }
    }
    for (const TextTarget& target : kTextTargets) {
        const unsigned long atom = x.atom(target.name);
        if (!listed.isEmpty() && !listed.contains(atom)) {
            continue;
        }
        const auto received = co_await transfer(atom, deadline, token);
        if (!received) {
            co_return std::nullopt;
        }
        if (received->refused || received->format != 8) {
            continue;
        }
        // Some owners end their text with a NUL, which is not part of it.
        QList<QByteArray>& pieces = received->pieces;
        if (!pieces.isEmpty() && pieces.last().endsWith('\0')) {
            pieces.last().chop(1);
        }
        // Decoded into room made once (a UTF-8 or Latin-1 byte gives at most
        // one UTF-16 unit), a slice per turn; a character split between two
        // slices is completed by the next.
        QStringDecoder decoder(target.encoding, QStringDecoder::Flag::ConvertInitialBom);
        QString text(decoder.requiredSpace(received->size), Qt::Uninitialized);
        QChar* end = text.data();
        bool first = true;
        for (const QByteArray& piece : std::as_const(pieces)) {
            for (qsizetype at = 0; at < piece.size(); at += kDecodeSlice) {
                if (!first) {
                    co_await platform.scheduler().sleep(Duration::zero());
                }
                first = false;
                end = decoder.appendToBuffer(
                    end, QByteArrayView(piece).sliced(at, std::min(kDecodeSlice, piece.size() - at)));
            }
        }
        text.truncate(end - text.constData());
        co_return text;
    }
    co_return std::nullopt;
}

} // namespace qelt::os::x11
