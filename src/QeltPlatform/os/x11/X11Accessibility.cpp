#include "QeltPlatform/os/x11/X11Accessibility.h"

#include "QeltCore/Log.h"
#include "QeltCore/Unicode.h"
#include "QeltCore/glib/GLibHolders.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/os/x11/AtspiCalls.h"
#include "QeltPlatform/os/x11/X11Holders.h"
#include "QeltPlatform/os/x11/X11ServerLoss.h"

#include <gio/gio.h>
#include <glib-unix.h>

#include <dbus/dbus.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QThread>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <vector>

// Xlib's names (None, Status, Bool) stay below Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qelt::os::x11
{

namespace
{

constexpr int kMaxWalk = 4000;
// How long one lookup (finding an application, then the focus in it) may take
// as a whole: each call is bounded by atspi::kCallTimeoutMs, and a lookup that
// has spent as long as one unanswered call gives up on what remains.
constexpr int kLookupBudgetMs = atspi::kCallTimeoutMs;
// Qt 5 announces a focus change only with the older "focus:" event.
constexpr const char* kFocusEvents[] = { "object:state-changed:focused", "focus:" };
constexpr const char* kSelectionEvent = "object:text-selection-changed";

using atspi::Accessible;
using atspi::contains;
using atspi::fromUtf8;
using atspi::processOf;
using atspi::textRange;

// ---- What a unit of work has read -------------------------------------------

// Within one unit of work handed over by `run`, an element's role, states,
// text and selection are asked of its application once: reading a selection
// asks the role and states several times over (the focus, editability, a
// password field) and shares the text between the selected text, its range
// and its bounds. A write forgets them and asks afresh.
struct UnitMemo {
    struct Entry {
        glib::Object<AtspiText> keep; // its address stays this element's
        std::optional<QString> whole;
        std::optional<std::pair<int, int>> selection;
        // Whether the application reports a selection it could not place
        // (see askSelectionOffsets).
        bool selectionUnplaced = false;
        // Boxes asked ahead: {character or range, start, end, coordinates}.
        std::map<std::array<int, 4>, AtspiRect> boxes;
    };
    struct Facts {
        Accessible keep; // its address stays this element's
        std::optional<AtspiRole> role;
        std::optional<glib::Object<AtspiStateSet>> states;
    };
    std::map<AtspiText*, Entry> entries;
    std::map<AtspiAccessible*, Facts> facts;

    Entry& of(AtspiText* text)
    {
        Entry& entry = entries[text];
        if (!entry.keep) {
            entry.keep = glib::ref(text);
        }
        return entry;
    }
    Facts& of(AtspiAccessible* accessible)
    {
        Facts& known = facts[accessible];
        if (!known.keep) {
            known.keep = glib::ref(accessible);
        }
        return known;
    }
    void clear()
    {
        entries.clear();
        facts.clear();
    }
};
thread_local UnitMemo* t_memo = nullptr;

// The time left to the unit of work being run (see UnitBudget).
thread_local QDeadlineTimer* t_unitDeadline = nullptr;

bool unitSpent()
{
    return t_unitDeadline && t_unitDeadline->hasExpired();
}

// An application that let a call time out is asked nothing more in this unit.
void spendUnit()
{
    if (t_unitDeadline) {
        t_unitDeadline->setRemainingTime(0);
    }
}

// Whether a lookup of the unit being run ended for lack of time before it
// had looked everywhere.
thread_local bool t_lookupCutShort = false;

void cutShort()
{
    t_lookupCutShort = true;
}

// Sets the memo aside for a write, and forgets what it held before and after.
class MemoPause
{
public:
    MemoPause()
        : m_saved(std::exchange(t_memo, nullptr))
    {
        if (m_saved) {
            m_saved->clear();
        }
    }
    ~MemoPause()
    {
        if (m_saved) {
            m_saved->clear();
        }
        t_memo = m_saved;
    }
    MemoPause(const MemoPause&) = delete;
    MemoPause& operator=(const MemoPause&) = delete;

private:
    UnitMemo* m_saved;
};

AtspiRole roleOf(AtspiAccessible* accessible)
{
    if (!t_memo) {
        return atspi::roleOf(accessible);
    }
    auto& known = t_memo->of(accessible);
    if (!known.role) {
        known.role = atspi::roleOf(accessible);
    }
    return *known.role;
}

AtspiStateSet* statesOf(AtspiAccessible* accessible, glib::Object<AtspiStateSet>& holder)
{
    if (!t_memo) {
        holder = glib::Object<AtspiStateSet>(atspi_accessible_get_state_set(accessible));
        return holder.get();
    }
    auto& known = t_memo->of(accessible);
    if (!known.states) {
        known.states = glib::Object<AtspiStateSet>(atspi_accessible_get_state_set(accessible));
    }
    return known.states->get();
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state)
{
    glib::Object<AtspiStateSet> holder;
    return contains(statesOf(accessible, holder), state);
}

class AtspiElement final : public AXElement
{
public:
    // menuBody: the menu under a menu-bar item. AT-SPI has the bar item and
    // its menu in one object; the desktop code expects the menu as the bar
    // item's only child, with the menu items below it. paragraphs: a
    // document whose paragraphs are each an element of their own (a word
    // processor's), read as one text (AXAttribute::paragraphsAround).
    enum class Kind { systemWide, application, element, menuBody, paragraphs };
    AtspiElement(Kind elementKind, Accessible object)
        : kind(elementKind)
        , m_accessible(std::move(object))
    {
    }
    // An element may be dropped on any thread; its object only there.
    ~AtspiElement() override
    {
        atspi::Thread::instance().release(m_accessible.release());
    }
    AtspiElement(const AtspiElement&) = delete;
    AtspiElement& operator=(const AtspiElement&) = delete;
    AtspiAccessible* accessible() const
    {
        return m_accessible.get();
    }
    const Kind kind;

private:
    Accessible m_accessible; // null for the system-wide element
};

const AtspiElement* cast(const ElementRef& element)
{
    return dynamic_cast<const AtspiElement*>(element.get());
}

ElementRef wrap(Accessible accessible, AtspiElement::Kind kind = AtspiElement::Kind::element)
{
    if (!accessible) {
        return nullptr;
    }
    return std::make_shared<AtspiElement>(kind, std::move(accessible));
}

// ---- Several questions at once ---------------------------------------------

// Questions sent to an element's application together, answered in turn. An
// application busy at that moment (drawing the selection the user just made)
// answers all of them when it is next free, where questions asked one by one
// wait for a turn of its loop each.
class Questions
{
public:
    using Message = glib::Owned<DBusMessage, dbus_message_unref>;

    explicit Questions(AtspiAccessible* accessible)
        : m_object(&accessible->parent)
    {
    }
    // Sends a question with its 32-bit arguments; its answer is answer(index).
    template <class... Args> std::size_t ask(const char* interface, const char* method, Args... args)
    {
        const AtspiApplication* app = m_object->app;
        DBusPendingCall* pending = nullptr;
        if (app && app->bus && app->bus_name && m_object->path) {
            const Message message(dbus_message_new_method_call(app->bus_name, m_object->path, interface, method));
            if (message && (append(message.get(), args) && ...)
                && !dbus_connection_send_with_reply(app->bus, message.get(), &pending, atspi::kCallTimeoutMs)) {
                pending = nullptr;
            }
        }
        m_pending.emplace_back(pending);
        return m_pending.size() - 1;
    }
    // The answer, waited for; nothing when the call failed or timed out. A
    // call that timed out ends the unit, unless the caller is told of it in
    // `unanswered` and deals with the silence itself.
    Message answer(std::size_t index, bool* unanswered = nullptr)
    {
        DBusPendingCall* pending = index < m_pending.size() ? m_pending[index].get() : nullptr;
        if (!pending) {
            return {};
        }
        dbus_pending_call_block(pending);
        Message reply(dbus_pending_call_steal_reply(pending));
        if (!reply || dbus_message_get_type(reply.get()) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
            if (reply && dbus_message_is_error(reply.get(), DBUS_ERROR_NO_REPLY)) {
                if (unanswered) {
                    *unanswered = true;
                } else {
                    spendUnit();
                }
            }
            return {};
        }
        return reply;
    }

private:
    static bool append(DBusMessage* message, std::int32_t value)
    {
        return dbus_message_append_args(message, DBUS_TYPE_INT32, &value, DBUS_TYPE_INVALID);
    }
    static bool append(DBusMessage* message, std::uint32_t value)
    {
        return dbus_message_append_args(message, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID);
    }
    static bool append(DBusMessage* message, const char* value)
    {
        return dbus_message_append_args(message, DBUS_TYPE_STRING, &value, DBUS_TYPE_INVALID);
    }
    // Unanswered calls are dropped with the questions: a late answer is let go.
    struct Cancel {
        static void drop(DBusPendingCall* pending)
        {
            dbus_pending_call_cancel(pending);
            dbus_pending_call_unref(pending);
        }
    };
    AtspiObject* m_object;
    std::vector<glib::Owned<DBusPendingCall, &Cancel::drop>> m_pending;
};

// What an answer of plain values holds, in order; nothing when it holds
// something else. A string or an array points into the answer: it is read
// while the answer is kept.
template <class... Values> bool answerHolds(const Questions::Message& reply, int firstType, Values... rest)
{
    return reply && dbus_message_get_args(reply.get(), nullptr, firstType, rest...);
}

constexpr const char* kAccessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* kTextInterface = "org.a11y.atspi.Text";

// An element's states as GetState answers them: one bit per state, in 32-bit
// words.
glib::Object<AtspiStateSet> stateSetOf(const dbus_uint32_t* words, int count)
{
    const glib::Owned<GArray, [](GArray* array) { g_array_free(array, TRUE); }> states(
        g_array_new(FALSE, FALSE, sizeof(AtspiStateType)));
    for (int word = 0; word < count; ++word) {
        for (int bit = 0; bit < 32; ++bit) {
            if (words[word] & (dbus_uint32_t(1) << bit)) {
                const auto state = AtspiStateType(word * 32 + bit);
                g_array_append_val(states.get(), state);
            }
        }
    }
    return glib::Object<AtspiStateSet>(atspi_state_set_new(states.get()));
}

// The selection an application reports, in the toolkit's offsets, or the
// caret as an empty range; and whether it reports a selection it could not
// place: then nothing is known of where it is (not even the caret, which
// would read as a selection taken away).
struct SelectionSeen {
    std::optional<std::pair<int, int>> offsets;
    bool unplaced = false;
};

SelectionSeen placedSelection(AtspiText* text, std::pair<int, int> reported);

// Asks, at once, what the unit will want of an element it is about to read:
// its states, its role and its text's selection. What the application does
// not answer is asked again, one question at a time, when it is wanted.
void askAhead(AtspiAccessible* accessible)
{
    if (!t_memo || !accessible) {
        return;
    }
    UnitMemo::Facts& known = t_memo->of(accessible);
    const glib::Object<AtspiText> text(atspi_accessible_get_text_iface(accessible));
    UnitMemo::Entry* entry = text ? &t_memo->of(text.get()) : nullptr;
    Questions questions(accessible);
    constexpr std::size_t none = std::size_t(-1);
    const std::size_t states = known.states ? none : questions.ask(kAccessibleInterface, "GetState");
    const std::size_t role = known.role ? none : questions.ask(kAccessibleInterface, "GetRole");
    const bool selection = entry && !entry->selection;
    const std::size_t count = selection ? questions.ask(kTextInterface, "GetNSelections") : none;
    const std::size_t first = selection ? questions.ask(kTextInterface, "GetSelection", std::int32_t(0)) : none;

    if (states != none) {
        dbus_uint32_t* words = nullptr;
        int length = 0;
        const Questions::Message answer = questions.answer(states);
        if (answerHolds(answer, DBUS_TYPE_ARRAY, DBUS_TYPE_UINT32, &words, &length, DBUS_TYPE_INVALID)) {
            known.states = stateSetOf(words, length);
        }
    }
    if (role != none) {
        dbus_uint32_t value = 0;
        if (answerHolds(questions.answer(role), DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID)) {
            known.role = AtspiRole(value);
        }
    }
    if (selection) {
        dbus_int32_t selections = 0;
        dbus_int32_t start = 0;
        dbus_int32_t end = 0;
        const bool counted = answerHolds(questions.answer(count), DBUS_TYPE_INT32, &selections, DBUS_TYPE_INVALID);
        const bool placed
            = answerHolds(questions.answer(first), DBUS_TYPE_INT32, &start, DBUS_TYPE_INT32, &end, DBUS_TYPE_INVALID);
        // Without a selection the caret is asked for when wanted.
        if (counted && selections > 0 && placed) {
            const SelectionSeen seen = placedSelection(text.get(), { std::min(start, end), std::max(start, end) });
            entry->selection = seen.offsets;
            entry->selectionUnplaced = seen.unplaced;
        }
    }
}

bool isPassword(AtspiAccessible* accessible)
{
    return roleOf(accessible) == ATSPI_ROLE_PASSWORD_TEXT;
}

// ---- Text units -------------------------------------------------------------

// AT-SPI specifies characters (code points); the desktop code counts UTF-16 units.
qint64 unitsFromChars(const QString& text, qint64 chars)
{
    qint64 units = 0;
    for (qint64 c = 0; c < chars && units < text.size(); ++c) {
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    }
    return units;
}

qint64 charsFromUnits(const QString& text, qint64 units)
{
    qint64 chars = 0;
    for (qint64 u = 0; u < units && u < text.size(); ++chars) {
        u += text.at(u).isHighSurrogate() && u + 1 < text.size() ? 2 : 1;
    }
    return chars;
}

qint64 codePoints(const QString& text)
{
    return charsFromUnits(text, text.size());
}

// The unit an application counts text offsets and lengths in. GTK, Scintilla
// and VTE count characters as AT-SPI specifies; Qt counts UTF-16 units, and
// cuts or pads an inserted text to the length given in them; LibreOffice
// counts UTF-16 units behind GTK's bridge, which names the toolkit "gtk" and
// passes an inserted text's length on as UTF-8 bytes.
class TextUnits
{
public:
    // `known`: whether the application has shown its unit (by its toolkit's
    // name, or in its length of a text beyond the basic plane); until then
    // characters and UTF-16 units differ in no text it holds.
    TextUnits(bool utf16, bool insertsUtf16, bool known)
        : m_utf16(utf16)
        , m_insertsUtf16(insertsUtf16)
        , m_known(known)
    {
    }
    // A toolkit offset into `whole` in UTF-16 units, and back; a unit past
    // the end of `whole` goes back to a character the application counts
    // beyond the text it gave (see fieldLength).
    qint64 toUnits(const QString& whole, qint64 offset) const
    {
        return m_utf16 ? std::clamp<qint64>(offset, 0, whole.size()) : unitsFromChars(whole, offset);
    }
    int fromUnits(const QString& whole, qint64 units) const
    {
        if (m_utf16) {
            return int(units);
        }
        return int(units > whole.size() ? codePoints(whole) + (units - whole.size()) : charsFromUnits(whole, units));
    }
    // The length of the field in UTF-16 units, from the text it gave and
    // the count of its characters: an application may count what it leaves
    // out of its text (GTK counts a widget anchored in a text view as one
    // character and gives the text without it), one unit each.
    qint64 fieldLength(const QString& whole, qint64 count) const
    {
        if (m_utf16) {
            return std::max<qint64>(count, whole.size());
        }
        return whole.size() + std::max<qint64>(count - codePoints(whole), 0);
    }
    // The length of `text` in the toolkit's offsets.
    qint64 lengthOf(const QString& text) const
    {
        return m_utf16 ? text.size() : codePoints(text);
    }
    // The lengths `text` may have in the toolkit's offsets: one once the
    // unit is known, else its length in each unit.
    std::vector<qint64> possibleLengthsOf(const QString& text) const
    {
        if (m_known || codePoints(text) == text.size()) {
            return { lengthOf(text) };
        }
        return { codePoints(text), text.size() };
    }
    // The length that goes with an inserted text: GTK's bridge and Scintilla
    // read it as UTF-8 bytes.
    int insertLength(const QString& text, const QByteArray& utf8) const
    {
        return int(m_insertsUtf16 ? text.size() : utf8.size());
    }

private:
    bool m_utf16;
    bool m_insertsUtf16;
    bool m_known;
};

// An application's toolkit, read once per application from its root object:
// Qt answers the question only there, and GTK 4 before 4.10 not at all.
struct Toolkit {
    QString name;
    int major = 0;
};

Toolkit toolkitOf(AtspiAccessible* accessible)
{
    static QHash<QByteArray, Toolkit> known; // by the application's bus name, unique per connection
    AtspiApplication* app = accessible->parent.app;
    if (!app || !app->bus_name) {
        return {};
    }
    const QByteArray bus(app->bus_name);
    if (auto it = known.constFind(bus); it != known.constEnd()) {
        return *it;
    }
    glib::Error rootError;
    const Accessible root
        = app->root ? glib::ref(app->root) : Accessible(atspi_accessible_get_application(accessible, rootError.out()));
    Toolkit toolkit;
    if (root) {
        glib::Error nameError;
        toolkit.name = fromUtf8(glib::String(atspi_accessible_get_toolkit_name(root.get(), nameError.out())));
        glib::Error versionError;
        toolkit.major = fromUtf8(glib::String(atspi_accessible_get_toolkit_version(root.get(), versionError.out())))
                            .section(QLatin1Char('.'), 0, 0)
                            .toInt();
    }
    if (known.size() > 256) {
        known.clear();
    }
    known.insert(bus, toolkit);
    return toolkit;
}

TextUnits unitsOf(AtspiAccessible* accessible, AtspiText* text, const QString& whole)
{
    const Toolkit toolkit = toolkitOf(accessible);
    if (toolkit.name.startsWith(QLatin1String("Qt"), Qt::CaseInsensitive)) {
        return TextUnits(true, true, true);
    }
    // Any other application, whatever its toolkit's name, shows its unit in
    // its length of a text with a character beyond the basic plane. An
    // unnamed toolkit takes an inserted text's length in its own unit.
    if (codePoints(whole) != whole.size()) {
        glib::Error error;
        const int count = atspi_text_get_character_count(text, error.out());
        const bool utf16 = !error && count == whole.size();
        return TextUnits(utf16, utf16 && toolkit.name.isEmpty(), !error);
    }
    return TextUnits(false, false, false);
}

// ---- Extents ----------------------------------------------------------------

// GTK 4 gives extents only relative to the window: it warns and answers
// garbage for screen coordinates. Before 4.10 it did not name itself.
bool extentsInWindowCoordinates(AtspiAccessible* accessible)
{
    const Toolkit toolkit = toolkitOf(accessible);
    return toolkit.name.isEmpty()
        || (toolkit.name.compare(QLatin1String("GTK"), Qt::CaseInsensitive) == 0 && toolkit.major >= 4);
}

// What the window manager says about the active window, asked on the AT-SPI
// thread over a connection of its own (an Xlib connection serves one thread).
// The active window and its process are kept once read, until the root
// window tells this connection that the active window changed: the read of a
// selection no longer waits for two round trips to a display server that is
// busy drawing the selection at that moment.
class WindowFacts
{
public:
    static WindowFacts& here()
    {
        // Never destroyed, as the thread it serves never stops: the process's
        // end, on another thread, must not close a connection this thread may
        // be using (or, once the server has gone, still holds).
        static WindowFacts* facts = new WindowFacts();
        return *facts;
    }
    WindowFacts() = default;
    WindowFacts(const WindowFacts&) = delete;
    WindowFacts& operator=(const WindowFacts&) = delete;
    // The active window and its process.
    std::optional<std::pair<unsigned long, qint32>> active()
    {
        if (!open()) {
            return std::nullopt;
        }
        takeNotices();
        if (m_active) {
            return m_active;
        }
        const auto window = firstLong(DefaultRootWindow(m_display.get()), m_activeWindow, XA_WINDOW);
        if (!window || *window == 0) {
            return std::nullopt;
        }
        const auto pid = firstLong(static_cast<unsigned long>(*window), m_pid, XA_CARDINAL);
        if (!pid || *pid <= 0) {
            return std::nullopt;
        }
        // A change made while the two were asked comes as a notice too, and
        // drops them again at the next question.
        m_active = std::pair { static_cast<unsigned long>(*window), qint32(*pid) };
        return m_active;
    }
    std::optional<QPointF> origin(unsigned long window)
    {
        if (!open()) {
            return std::nullopt;
        }
        int x = 0;
        int y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(m_display.get(), window, DefaultRootWindow(m_display.get()), 0, 0, &x, &y, &child)) {
            return std::nullopt;
        }
        return QPointF(x, y);
    }

private:
    using Source = glib::Owned<GSource, g_source_unref>;

    static int ignoreErrors(Display*, XErrorEvent*)
    {
        return 0;
    }
    bool open()
    {
        if (!m_tried) {
            m_tried = true;
            // A window may vanish between two requests: that request fails,
            // the process goes on (Xlib's default handler would end it).
            XSetErrorHandler(ignoreErrors);
            m_display.reset(XOpenDisplay(nullptr));
            if (m_display) {
                Display* dpy = m_display.get();
                surviveServerLoss(dpy);
                m_activeWindow = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
                m_pid = XInternAtom(dpy, "_NET_WM_PID", False);
                XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
                // Notices are taken as they come, on this thread's loop, so
                // that none wait on the connection between two selections.
                // Without a loop of the thread's own they are taken at each
                // question.
                if (GMainContext* context = g_main_context_get_thread_default()) {
                    m_watch.reset(g_unix_fd_source_new(ConnectionNumber(dpy), G_IO_IN));
                    g_source_set_callback(m_watch.get(), G_SOURCE_FUNC(&WindowFacts::noticesArrived), this, nullptr);
                    g_source_attach(m_watch.get(), context);
                }
            }
        }
        return m_display && !connectionBroken(m_display.get());
    }
    static gboolean noticesArrived(gint, GIOCondition, gpointer self)
    {
        auto* facts = static_cast<WindowFacts*>(self);
        facts->takeNotices();
        // The socket stays readable once the server has gone.
        return connectionBroken(facts->m_display.get()) ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }
    // Reads what the connection holds without a round trip; a change of the
    // active window drops what was kept.
    void takeNotices()
    {
        Display* dpy = m_display.get();
        while (dpy && !connectionBroken(dpy) && XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == PropertyNotify && event.xproperty.atom == m_activeWindow) {
                m_active.reset();
            }
        }
    }
    std::optional<long> firstLong(unsigned long window, Atom property, Atom type)
    {
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* raw = nullptr;
        const int status = XGetWindowProperty(
            m_display.get(), window, property, 0, 1, False, type, &actualType, &actualFormat, &count, &remaining, &raw);
        const XData<unsigned char> data(raw);
        if (status != Success || !data || actualFormat != 32 || count < 1) {
            return std::nullopt;
        }
        // Xlib hands 32-bit items as longs.
        return *reinterpret_cast<const long*>(data.get());
    }
    DisplayConnection m_display;
    bool m_tried = false;
    Atom m_activeWindow = None;
    Atom m_pid = None;
    Source m_watch;
    std::optional<std::pair<unsigned long, qint32>> m_active;
};

// The screen position of the active window when it belongs to the element's
// process: what window coordinates are relative to.
std::optional<QPointF> windowOrigin(AtspiAccessible* accessible)
{
    const auto pid = processOf(accessible);
    const auto active = WindowFacts::here().active();
    if (!pid || !active || active->second != *pid) {
        return std::nullopt;
    }
    return WindowFacts::here().origin(active->first);
}

using Rect = glib::Memory<AtspiRect>;
using ExtentsQuery = std::function<Rect(AtspiCoordType, glib::Error&)>;

// An extents query in screen coordinates, made in window coordinates plus the
// window's origin where the toolkit knows no better.
std::optional<QRectF> screenExtents(AtspiAccessible* accessible, const ExtentsQuery& query)
{
    const bool windowOnly = extentsInWindowCoordinates(accessible);
    QPointF offset;
    if (windowOnly) {
        const auto origin = windowOrigin(accessible);
        if (!origin) {
            return std::nullopt;
        }
        offset = *origin;
    }
    glib::Error error;
    const Rect rect = query(windowOnly ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN, error);
    if (error || !rect) {
        return std::nullopt;
    }
    return QRectF(rect->x, rect->y, rect->width, rect->height).translated(offset);
}

// Whether a range's box is better had from its first and last characters.
// GTK asks the display server where its window is once for every character
// of a range (a paragraph of a thousand characters takes over 30 ms, growing
// with the selection), and GTK 4 answers garbage for a range in window
// coordinates. Two characters cost two questions at any length.
bool joinsRangeEnds(AtspiAccessible* accessible)
{
    const Toolkit toolkit = toolkitOf(accessible);
    return extentsInWindowCoordinates(accessible)
        || toolkit.name.compare(QLatin1String("GTK"), Qt::CaseInsensitive) == 0;
}

// A text range's extents, asked of the application whole or as its first and
// last characters joined: the same box on one line; over several lines, the
// box from the first line's top to the last line's bottom, as wide as those
// two characters reach.
enum class BoxKind { character, range };

// A box asked ahead in this unit, if it was.
Rect boxAskedAhead(AtspiText* text, BoxKind kind, int start, int end, AtspiCoordType type)
{
    if (!t_memo) {
        return {};
    }
    const auto& boxes = t_memo->of(text).boxes;
    const auto found = boxes.find({ int(kind), start, end, int(type) });
    if (found == boxes.end()) {
        return {};
    }
    auto* box = g_new(AtspiRect, 1);
    *box = found->second;
    return Rect(box);
}

Rect characterExtents(AtspiText* text, int offset, AtspiCoordType type, glib::Error& error)
{
    if (Rect known = boxAskedAhead(text, BoxKind::character, offset, offset + 1, type)) {
        return known;
    }
    return Rect(atspi_text_get_character_extents(text, offset, type, error.out()));
}

Rect rangeExtents(AtspiText* text, int start, int end, AtspiCoordType type, bool joinEnds, glib::Error& error)
{
    if (!joinEnds) {
        if (Rect known = boxAskedAhead(text, BoxKind::range, start, end, type)) {
            return known;
        }
        return Rect(atspi_text_get_range_extents(text, start, end, type, error.out()));
    }
    Rect first = characterExtents(text, start, type, error);
    if (!first || error || end - 1 <= start) {
        return first;
    }
    const Rect last = characterExtents(text, end - 1, type, error);
    if (last) {
        const QRect joined = QRect(first->x, first->y, first->width, first->height)
                                 .united(QRect(last->x, last->y, last->width, last->height));
        *first.get() = AtspiRect { joined.x(), joined.y(), joined.width(), joined.height() };
    }
    return first;
}

// ---- Text -------------------------------------------------------------------

// What an application said when asked how many characters its text holds.
struct Counted {
    std::optional<qint64> count;
    // Asked, and not answered in time: a silent application, not an empty text.
    bool unanswered = false;
};

// The count is asked here rather than through libatspi, which gives 0 for a
// property whose answer did not come in time, without an error: a silent
// application would look as if its text had been emptied.
Counted askCharacterCount(AtspiText* text)
{
    Questions questions(ATSPI_ACCESSIBLE(text));
    const std::size_t asked = questions.ask("org.freedesktop.DBus.Properties", "Get", kTextInterface, "CharacterCount");
    Counted counted;
    const Questions::Message reply = questions.answer(asked, &counted.unanswered);
    DBusMessageIter answer;
    if (!reply || !dbus_message_iter_init(reply.get(), &answer)
        || dbus_message_iter_get_arg_type(&answer) != DBUS_TYPE_VARIANT) {
        return counted;
    }
    DBusMessageIter value;
    dbus_message_iter_recurse(&answer, &value);
    if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_INT32) {
        dbus_int32_t count = 0;
        dbus_message_iter_get_basic(&value, &count);
        if (count >= 0) {
            counted.count = count;
        }
    }
    return counted;
}

std::optional<qint64> characterCount(AtspiText* text)
{
    return askCharacterCount(text).count;
}

std::optional<QString> wholeText(AtspiText* text)
{
    if (!t_memo) {
        return textRange(text, 0, -1);
    }
    auto& entry = t_memo->of(text);
    if (!entry.whole) {
        entry.whole = textRange(text, 0, -1);
    }
    return entry.whole;
}

// What became of a call that changes an application's text.
enum class Sent { done, refused, unanswered };

// Whether a write went unanswered: libdbus says "the reply timeout expired"
// and AT-SPI's own wait "timeout from dbind". A write read as refused would
// be put back beside what the application may still take.
bool unanswered(const GError* error)
{
    return atspi::isTimeout(error)
        || QString::fromUtf8(error->message ? error->message : "")
               .contains(QLatin1String("timeout"), Qt::CaseInsensitive);
}

Sent removeText(AtspiEditableText* editable, int start, int end)
{
    glib::Error error;
    const bool done = atspi_editable_text_delete_text(editable, start, end, error.out());
    if (error) {
        return unanswered(error.get()) ? Sent::unanswered : Sent::refused;
    }
    return done ? Sent::done : Sent::refused;
}

bool deleteText(AtspiEditableText* editable, int start, int end)
{
    return removeText(editable, start, end) == Sent::done;
}

Sent insertText(AtspiEditableText* editable, int position, const QString& text, const TextUnits& units)
{
    const QByteArray utf8 = text.toUtf8();
    glib::Error error;
    const bool done = atspi_editable_text_insert_text(
        editable, position, utf8.constData(), units.insertLength(text, utf8), error.out());
    if (error) {
        return unanswered(error.get()) ? Sent::unanswered : Sent::refused;
    }
    return done ? Sent::done : Sent::refused;
}

SelectionSeen askSelectionOffsets(AtspiText* text);

SelectionSeen seenSelection(AtspiText* text)
{
    if (!t_memo) {
        return askSelectionOffsets(text);
    }
    auto& entry = t_memo->of(text);
    if (!entry.selection && !entry.selectionUnplaced) {
        const SelectionSeen seen = askSelectionOffsets(text);
        entry.selection = seen.offsets;
        entry.selectionUnplaced = seen.unplaced;
        return seen;
    }
    return SelectionSeen { entry.selection, entry.selectionUnplaced };
}

// The selection in the toolkit's offsets, or the caret as an empty range.
std::optional<std::pair<int, int>> selectionOffsets(AtspiText* text)
{
    return seenSelection(text).offsets;
}

// Whether the element has a selection that its application could not place:
// Chromium's, ending just after a character beyond the basic plane.
bool selectionUnplaced(AtspiText* text)
{
    return seenSelection(text).unplaced;
}

bool isChromium(AtspiAccessible* accessible)
{
    return toolkitOf(accessible).name.compare(QLatin1String("Chromium"), Qt::CaseInsensitive) == 0;
}

std::optional<int> caretOffset(AtspiText* text)
{
    glib::Error error;
    const int caret = atspi_text_get_caret_offset(text, error.out());
    if (error || caret < 0) {
        return std::nullopt;
    }
    return caret;
}

// The last selection set here on an element of Chromium whose text holds a
// character beyond the basic plane: one that ends just after such a
// character comes back as an empty range, and is told as the one set while
// the element holds the same text, reports a selection it cannot place, and
// has its caret at the selection's end, where a selection set puts it. A
// selection the user makes anew moves the caret, or lies elsewhere; and as
// one made later from elsewhere to the same end would read as the one set,
// it is told so only for as long as a write that set it takes to look at it.
// Lives on the AT-SPI thread.
constexpr int kSetInChromiumToldMs = 10000;
struct SetInChromium {
    Accessible element;
    QString whole;
    std::pair<int, int> range;
    QDeadlineTimer told { kSetInChromiumToldMs };
};
thread_local std::optional<SetInChromium> t_setInChromium;

// A selection the application reported, `reported`, in the toolkit's
// offsets. Chromium counts its selection's offsets otherwise than the rest
// of its text where that holds a character beyond the basic plane.
SelectionSeen placedSelection(AtspiText* text, std::pair<int, int> reported)
{
    const auto whole = isChromium(ATSPI_ACCESSIBLE(text)) ? wholeText(text) : std::nullopt;
    if (!whole || codePoints(*whole) == whole->size()) {
        return { reported, false };
    }
    const auto caret = caretOffset(text);
    if (auto placed = X11Accessibility::chromiumSelection(*whole, reported, caret.value_or(-1))) {
        return { placed, false };
    }
    const auto& set = t_setInChromium;
    if (set && !set->told.hasExpired() && set->element.get() == ATSPI_ACCESSIBLE(text) && set->whole == *whole
        && caret == set->range.second) {
        return { set->range, false };
    }
    return { std::nullopt, true };
}

SelectionSeen askSelectionOffsets(AtspiText* text)
{
    glib::Error error;
    const int count = atspi_text_get_n_selections(text, error.out());
    if (error) {
        return {};
    }
    if (count > 0) {
        const glib::Memory<AtspiRange> range(atspi_text_get_selection(text, 0, error.out()));
        if (error || !range) {
            return {};
        }
        return placedSelection(text,
            { std::min(range->start_offset, range->end_offset), std::max(range->start_offset, range->end_offset) });
    }
    const auto caret = caretOffset(text);
    if (!caret) {
        return {};
    }
    return { std::pair { *caret, *caret }, false };
}

// Whoever reads a selected text places it next: the text and the boxes that
// place its selection are asked together.
void askSelectedTextAhead(AtspiAccessible* accessible)
{
    if (!t_memo || isPassword(accessible)) {
        return;
    }
    const glib::Object<AtspiText> text(atspi_accessible_get_text_iface(accessible));
    if (!text || t_memo->of(text.get()).whole) {
        return;
    }
    const auto selection = selectionOffsets(text.get());
    Questions questions(accessible);
    const std::size_t whole = questions.ask(kTextInterface, "GetText", std::int32_t(0), std::int32_t(-1));
    struct Box {
        std::array<int, 4> key;
        std::size_t question;
    };
    std::vector<Box> boxes;
    if (selection && selection->first < selection->second) {
        const auto [start, end] = *selection;
        const AtspiCoordType type
            = extentsInWindowCoordinates(accessible) ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN;
        const auto character = [&](int offset) {
            const std::size_t question
                = questions.ask(kTextInterface, "GetCharacterExtents", std::int32_t(offset), std::uint32_t(type));
            boxes.push_back(Box { { int(BoxKind::character), offset, offset + 1, int(type) }, question });
        };
        if (joinsRangeEnds(accessible)) {
            character(start);
            if (end - 1 > start) {
                character(end - 1);
            }
        } else {
            const std::size_t question = questions.ask(
                kTextInterface, "GetRangeExtents", std::int32_t(start), std::int32_t(end), std::uint32_t(type));
            boxes.push_back(Box { { int(BoxKind::range), start, end, int(type) }, question });
        }
    }
    UnitMemo::Entry& entry = t_memo->of(text.get());
    const char* raw = nullptr;
    const Questions::Message answer = questions.answer(whole);
    if (answerHolds(answer, DBUS_TYPE_STRING, &raw, DBUS_TYPE_INVALID) && raw) {
        entry.whole = QString::fromUtf8(raw);
    }
    for (const Box& box : boxes) {
        dbus_int32_t x = 0;
        dbus_int32_t y = 0;
        dbus_int32_t width = 0;
        dbus_int32_t height = 0;
        if (answerHolds(questions.answer(box.question), DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_INT32,
                &width, DBUS_TYPE_INT32, &height, DBUS_TYPE_INVALID)) {
            entry.boxes[box.key] = AtspiRect { x, y, width, height };
        }
    }
}

// ---- Finding elements -------------------------------------------------------

using Accept = std::function<bool(AtspiAccessible*, AtspiStateSet*)>;

// Depth-first search below `root`, visiting at most `budget` elements before
// the deadline. With `enterOnly` set, subtrees whose root lacks that state are
// skipped. Each element's states are read once.
Accessible walk(
    AtspiAccessible* root, const Accept& accept, int& budget, AtspiStateType enterOnly, const QDeadlineTimer& deadline)
{
    // What an application does not answer in time, or what is left when the
    // deadline comes, was not looked at: the walk is cut short.
    glib::Error countError;
    const int count = atspi::childCount(root, &countError);
    if (countError && atspi::isTimeout(countError.get())) {
        cutShort();
    }
    for (int i = 0; i < count && budget > 0; ++i) {
        if (deadline.hasExpired()) {
            cutShort();
            break;
        }
        --budget;
        glib::Error childError;
        Accessible child = atspi::childAt(root, i, &childError);
        if (childError && atspi::isTimeout(childError.get())) {
            cutShort();
        }
        if (!child) {
            continue;
        }
        const glib::Object<AtspiStateSet> states(atspi_accessible_get_state_set(child.get()));
        if (enterOnly != ATSPI_STATE_INVALID && !contains(states.get(), enterOnly)) {
            continue;
        }
        if (accept(child.get(), states.get())) {
            return child;
        }
        if (Accessible found = walk(child.get(), accept, budget, enterOnly, deadline)) {
            return found;
        }
    }
    return {};
}

bool isFocused(AtspiAccessible*, AtspiStateSet* states)
{
    return contains(states, ATSPI_STATE_FOCUSED);
}

// The first `count` elements below `app` that claim the focus, in the order
// of the tree, asked in one question. Nothing when the application does not
// answer collection questions.
std::optional<std::vector<Accessible>> focusClaimsByCollection(AtspiAccessible* app, int count)
{
    const glib::Object<AtspiCollection> collection(atspi_accessible_get_collection_iface(app));
    if (!collection) {
        return std::nullopt;
    }
    const glib::Object<AtspiStateSet> states(atspi_state_set_new(nullptr));
    atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
    const glib::Object<AtspiMatchRule> rule(
        atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
            ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
    glib::Error error;
    const glib::Array matches(atspi_collection_get_matches(
        collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, count, TRUE, error.out()));
    if (error) {
        return std::nullopt;
    }
    std::vector<Accessible> found;
    for (guint i = 0; matches && i < matches->len; ++i) {
        // The array holds a reference to each match: each is taken over here.
        Accessible candidate(g_array_index(matches.get(), AtspiAccessible*, i));
        if (candidate && int(found.size()) < count) {
            found.push_back(std::move(candidate));
        }
    }
    return found;
}

Accessible focusedByCollection(AtspiAccessible* app)
{
    auto found = focusClaimsByCollection(app, 1);
    return found && !found->empty() ? std::move(found->front()) : Accessible();
}

Accessible focusedBelow(AtspiAccessible* app, const QDeadlineTimer& deadline)
{
    // GTK 3 answers a collection query in one round trip; Qt and GTK 4 do not
    // implement it, so fall back to walking the tree.
    if (Accessible found = focusedByCollection(app)) {
        return found;
    }
    // Only what is on screen first; GTK 4 marks only its windows as showing,
    // so then every visible element.
    int budget = kMaxWalk;
    if (Accessible found = walk(app, isFocused, budget, ATSPI_STATE_SHOWING, deadline)) {
        return found;
    }
    budget = kMaxWalk;
    return walk(app, isFocused, budget, ATSPI_STATE_VISIBLE, deadline);
}

// ---- The text a copy came from -------------------------------------------------

// How many elements claiming the focus are looked at in an application that
// answers collection questions: a word processor has a few (its frame, its
// document, a paragraph, a tool bar's button).
constexpr int kMaxFocusClaims = 64;

// Whether an element that claims the focus has a selection that is `copied`
// (in the form a field's text is compared in) or a part of it. A password field's is never read.
bool holdsCopiedSelection(AtspiAccessible* accessible, AtspiStateSet* states, const QString& copied)
{
    if (!contains(states, ATSPI_STATE_FOCUSED) || isPassword(accessible)) {
        return false;
    }
    const glib::Object<AtspiText> text(atspi_accessible_get_text_iface(accessible));
    if (!text) {
        return false;
    }
    const auto selection = selectionOffsets(text.get());
    if (!selection || selection->first >= selection->second) {
        return false;
    }
    // The application's own offsets give its own text: no units to convert.
    glib::Error error;
    const glib::String selected(atspi_text_get_text(text.get(), selection->first, selection->second, error.out()));
    if (error || !selected) {
        return false;
    }
    const QString part = unicode::comparableFieldText(fromUtf8(selected));
    return !part.isEmpty() && copied.contains(part);
}

// The first of the elements that announced the focus lately (the latest
// first) that still claims it and that `accept` takes: an editor that hands
// its focus on to a frame or a list around its text announced the text
// first, and it is found again at once, where a walk through a busy
// application's whole window can take longer than it answers in.
Accessible firstAnnounced(const std::vector<Accessible>& announced, const Accept& accept)
{
    for (const Accessible& candidate : announced) {
        if (unitSpent()) {
            return {};
        }
        glib::Object<AtspiStateSet> holder;
        if (accept(candidate.get(), statesOf(candidate.get(), holder))) {
            return glib::ref(candidate.get());
        }
    }
    return {};
}

// The element of the application that claims the focus and holds the text a
// copy just gave as its selection. Asked in one question where the
// application answers collection questions (GTK, LibreOffice); otherwise its
// elements on screen are walked (Qt).
Accessible holderOfCopiedText(AtspiAccessible* app, const QString& copiedText, const std::vector<Accessible>& announced,
    const QDeadlineTimer& deadline)
{
    const QString copied = unicode::comparableFieldText(copiedText);
    if (copied.isEmpty()) {
        return {};
    }
    if (Accessible found = firstAnnounced(announced, [&copied](AtspiAccessible* accessible, AtspiStateSet* states) {
            return holdsCopiedSelection(accessible, states, copied);
        })) {
        return found;
    }
    if (unitSpent()) {
        cutShort();
        return {};
    }
    if (const auto claims = focusClaimsByCollection(app, kMaxFocusClaims)) {
        for (const Accessible& claim : *claims) {
            if (unitSpent()) {
                cutShort();
                break;
            }
            glib::Object<AtspiStateSet> holder;
            if (holdsCopiedSelection(claim.get(), statesOf(claim.get(), holder), copied)) {
                return glib::ref(claim.get());
            }
        }
        return {};
    }
    const Accept holds = [&copied](AtspiAccessible* accessible, AtspiStateSet* states) {
        return holdsCopiedSelection(accessible, states, copied);
    };
    int budget = kMaxWalk;
    return walk(app, holds, budget, ATSPI_STATE_SHOWING, deadline);
}

// Whether an element that claims the focus has text to read (a password
// field's is never read).
bool isFocusedText(AtspiAccessible* accessible, AtspiStateSet* states)
{
    if (!contains(states, ATSPI_STATE_FOCUSED) || isPassword(accessible)) {
        return false;
    }
    const glib::Object<AtspiText> text(atspi_accessible_get_text_iface(accessible));
    return bool(text);
}

// The element of the application that claims the focus and has text: asked
// in one question where the application answers collection questions,
// otherwise found among its elements on screen.
Accessible focusedTextBelow(
    AtspiAccessible* app, const std::vector<Accessible>& announced, const QDeadlineTimer& deadline)
{
    if (Accessible found = firstAnnounced(announced, isFocusedText)) {
        return found;
    }
    if (unitSpent()) {
        cutShort();
        return {};
    }
    if (const auto claims = focusClaimsByCollection(app, kMaxFocusClaims)) {
        for (const Accessible& claim : *claims) {
            glib::Object<AtspiStateSet> holder;
            if (!unitSpent() && isFocusedText(claim.get(), statesOf(claim.get(), holder))) {
                return glib::ref(claim.get());
            }
        }
        return {};
    }
    int budget = kMaxWalk;
    return walk(app, isFocusedText, budget, ATSPI_STATE_SHOWING, deadline);
}

// ---- Attribute readers ------------------------------------------------------

std::optional<AXValue> elementValue(Accessible accessible)
{
    if (auto element = wrap(std::move(accessible))) {
        return AXValue(element);
    }
    return std::nullopt;
}

std::optional<AXValue> readFocused(const AtspiElement& element)
{
    return elementValue(focusedBelow(element.accessible(), QDeadlineTimer(kLookupBudgetMs)));
}

std::optional<AXValue> readRole(const AtspiElement& element)
{
    // A known role is named here; only a toolkit's own extended role is asked
    // for its name.
    const AtspiRole role = roleOf(element.accessible());
    glib::String name;
    if (role == ATSPI_ROLE_EXTENDED || role == ATSPI_ROLE_INVALID || role >= ATSPI_ROLE_LAST_DEFINED) {
        glib::Error error;
        name = glib::String(atspi_accessible_get_role_name(element.accessible(), error.out()));
        if (error) {
            return std::nullopt;
        }
    } else {
        name = glib::String(atspi_role_get_name(role));
    }
    if (!name) {
        return std::nullopt;
    }
    return AXValue(X11Accessibility::roleName(fromUtf8(name), hasState(element.accessible(), ATSPI_STATE_MULTI_LINE)));
}

std::optional<AXValue> readTitle(const AtspiElement& element)
{
    glib::Error error;
    const QString name = atspi::nameOf(element.accessible(), &error);
    if (error) {
        return std::nullopt;
    }
    // GTK pads menu item names with spaces where the accelerator goes.
    return AXValue(name.trimmed());
}

std::optional<AXValue> readEnabled(const AtspiElement& element)
{
    const glib::Object<AtspiStateSet> states(atspi_accessible_get_state_set(element.accessible()));
    if (!states) {
        return std::nullopt;
    }
    return AXValue(contains(states.get(), ATSPI_STATE_ENABLED) || contains(states.get(), ATSPI_STATE_SENSITIVE));
}

std::optional<AXValue> readChildren(const AtspiElement& element)
{
    AtspiAccessible* acc = element.accessible();
    if (element.kind == AtspiElement::Kind::element && roleOf(acc) == ATSPI_ROLE_MENU) {
        glib::Error parentError;
        const Accessible parent(atspi_accessible_get_parent(acc, parentError.out()));
        if (parent && roleOf(parent.get()) == ATSPI_ROLE_MENU_BAR) {
            return AXValue(QList<ElementRef> { wrap(glib::ref(acc), AtspiElement::Kind::menuBody) });
        }
    }
    const int count = atspi::childCount(acc);
    if (count < 0) {
        return std::nullopt;
    }
    QList<ElementRef> children;
    for (int i = 0; i < count; ++i) {
        if (auto child = wrap(atspi::childAt(acc, i))) {
            children.append(child);
        }
    }
    return AXValue(children);
}

std::optional<AXValue> readMenuBar(const AtspiElement& element)
{
    int budget = 400;
    return elementValue(walk(
        element.accessible(), [](AtspiAccessible* a, AtspiStateSet*) { return roleOf(a) == ATSPI_ROLE_MENU_BAR; },
        budget, ATSPI_STATE_INVALID, QDeadlineTimer(kLookupBudgetMs)));
}

std::optional<AXValue> readFocusedWindow(const AtspiElement& element)
{
    int budget = 64;
    return elementValue(walk(
        element.accessible(),
        [](AtspiAccessible*, AtspiStateSet* states) { return contains(states, ATSPI_STATE_ACTIVE); }, budget,
        ATSPI_STATE_INVALID, QDeadlineTimer(kLookupBudgetMs)));
}

std::optional<AXValue> readWindow(const AtspiElement& element)
{
    glib::Error error;
    Accessible current(atspi_accessible_get_parent(element.accessible(), error.out()));
    for (int depth = 0; current && depth < 64; ++depth) {
        const AtspiRole role = roleOf(current.get());
        if (role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG) {
            return elementValue(std::move(current));
        }
        glib::Error parentError;
        current = Accessible(atspi_accessible_get_parent(current.get(), parentError.out()));
    }
    return std::nullopt;
}

std::optional<QRectF> componentExtents(const AtspiElement& element)
{
    const glib::Object<AtspiComponent> component(atspi_accessible_get_component_iface(element.accessible()));
    if (!component) {
        return std::nullopt;
    }
    return screenExtents(element.accessible(), [&](AtspiCoordType type, glib::Error& error) {
        return Rect(atspi_component_get_extents(component.get(), type, error.out()));
    });
}

std::optional<AXValue> readPosition(const AtspiElement& element)
{
    const auto rect = componentExtents(element);
    return rect ? std::optional(AXValue(rect->topLeft())) : std::nullopt;
}

std::optional<AXValue> readSize(const AtspiElement& element)
{
    const auto rect = componentExtents(element);
    return rect ? std::optional(AXValue(rect->size())) : std::nullopt;
}

// An element's text with its interface. A password field's characters are
// never read, not even as dots: only its selection's place is.
struct Text {
    glib::Object<AtspiText> iface;
    QString whole;
};

std::optional<Text> readText(const AtspiElement& element, bool evenFromPasswords = false)
{
    glib::Object<AtspiText> iface(atspi_accessible_get_text_iface(element.accessible()));
    if (!iface || (!evenFromPasswords && isPassword(element.accessible()))) {
        return std::nullopt;
    }
    auto whole = wholeText(iface.get());
    if (!whole) {
        return std::nullopt;
    }
    return Text { std::move(iface), std::move(*whole) };
}

// The selection, or the caret as an empty range, in UTF-16 units.
std::optional<std::pair<qint64, qint64>> selectionUnits(const AtspiElement& element, const Text& text)
{
    const auto selection = selectionOffsets(text.iface.get());
    if (!selection) {
        return std::nullopt;
    }
    const TextUnits units = unitsOf(element.accessible(), text.iface.get(), text.whole);
    return std::pair { units.toUnits(text.whole, selection->first), units.toUnits(text.whole, selection->second) };
}

std::optional<AXValue> readValue(const AtspiElement& element)
{
    const auto text = readText(element);
    return text ? std::optional(AXValue(text->whole)) : std::nullopt;
}

std::optional<AXValue> readSelectedText(const AtspiElement& element)
{
    askSelectedTextAhead(element.accessible());
    if (unitSpent()) {
        return std::nullopt;
    }
    const auto text = readText(element);
    const auto selection = text ? selectionUnits(element, *text) : std::nullopt;
    if (!selection) {
        return std::nullopt;
    }
    return AXValue(text->whole.mid(selection->first, selection->second - selection->first));
}

std::optional<AXValue> readNumberOfCharacters(const AtspiElement& element)
{
    const auto text = readText(element);
    const auto count = text ? characterCount(text->iface.get()) : std::nullopt;
    if (!count) {
        return std::nullopt;
    }
    const TextUnits units = unitsOf(element.accessible(), text->iface.get(), text->whole);
    return AXValue(units.fieldLength(text->whole, *count));
}

std::optional<AXValue> readSelectedTextRange(const AtspiElement& element)
{
    const auto text = readText(element, true);
    const auto selection = text ? selectionUnits(element, *text) : std::nullopt;
    if (!selection) {
        return std::nullopt;
    }
    return AXValue(TextRange { selection->first, selection->second - selection->first });
}

// The object embedded in a text at `offset` (where the text holds U+FFFC):
// a web page's block inside an editable block, an image.
Accessible embeddedAt(AtspiAccessible* accessible, int offset)
{
    const glib::Object<AtspiHypertext> hypertext(atspi_accessible_get_hypertext_iface(accessible));
    if (!hypertext) {
        return {};
    }
    glib::Error indexError;
    const int index = atspi_hypertext_get_link_index(hypertext.get(), offset, indexError.out());
    if (indexError || index < 0) {
        return {};
    }
    glib::Error linkError;
    const glib::Object<AtspiHyperlink> link(atspi_hypertext_get_link(hypertext.get(), index, linkError.out()));
    if (linkError || !link) {
        return {};
    }
    glib::Error objectError;
    Accessible object(atspi_hyperlink_get_object(link.get(), 0, objectError.out()));
    return objectError ? Accessible() : std::move(object);
}

// How deep blocks inside blocks are followed: a web editor's lists and quotes
// hold their lines a level or two down.
constexpr int kMaxBlockDepth = 8;

std::optional<AXValue> readSelectionHolder(const AtspiElement& element)
{
    Accessible holder;
    AtspiAccessible* current = element.accessible();
    for (int depth = 0; depth < kMaxBlockDepth && !unitSpent(); ++depth) {
        const glib::Object<AtspiText> text(atspi_accessible_get_text_iface(current));
        const auto selection = text ? selectionOffsets(text.get()) : std::nullopt;
        // Only a selection that is one embedded object and nothing else lies
        // inside that object; the block holds its own part of it, or a
        // selection its application could not place there.
        if (!selection || selection->second - selection->first != 1
            || textRange(text.get(), selection->first, selection->second) != QString(QChar(0xFFFC))) {
            break;
        }
        Accessible block = embeddedAt(current, selection->first);
        const glib::Object<AtspiText> blockText(block ? atspi_accessible_get_text_iface(block.get()) : nullptr);
        const auto inside = blockText ? selectionOffsets(blockText.get()) : std::nullopt;
        if (!blockText || ((!inside || inside->first >= inside->second) && !selectionUnplaced(blockText.get()))) {
            break;
        }
        holder = std::move(block);
        current = holder.get();
    }
    return holder ? elementValue(std::move(holder)) : std::nullopt;
}

// The roles of a word processor's paragraphs.
bool isParagraph(AtspiAccessible* accessible)
{
    const AtspiRole role = roleOf(accessible);
    return role == ATSPI_ROLE_PARAGRAPH || role == ATSPI_ROLE_HEADING;
}

// Whether a text is nothing but objects embedded in it, one a block: a web
// editor that holds a block a line.
bool isMadeOfBlocks(AtspiText* text)
{
    const auto whole = wholeText(text);
    return whole && !whole->isEmpty()
        && std::all_of(whole->cbegin(), whole->cend(), [](QChar c) { return c.unicode() == 0xFFFC; });
}

std::optional<AXValue> readParagraphsAround(const AtspiElement& element)
{
    glib::Error error;
    Accessible document(atspi_accessible_get_parent(element.accessible(), error.out()));
    if (error || !document) {
        return std::nullopt;
    }
    // A word processor's paragraphs stand side by side in a document without
    // text of its own; a web editor's blocks are the objects its text is made
    // of. A document with text of its own besides holds its paragraphs in it.
    const glib::Object<AtspiText> own(atspi_accessible_get_text_iface(document.get()));
    if (own ? !isMadeOfBlocks(own.get()) : !isParagraph(element.accessible())) {
        return std::nullopt;
    }
    return AXValue(wrap(std::move(document), AtspiElement::Kind::paragraphs));
}

// A document of paragraphs as one text: each paragraph's text, in order, a
// line break between two; the selection from the first paragraph that shows
// a part of it to the last one (with the line break after it where the
// selection takes the paragraph break), or else the caret of the paragraph
// that has it; all in UTF-16 units of the joined text. The selection takes
// that break where the paragraph after its last one is marked selected
// (LibreOffice's) or holds the caret at its start (Chromium's triple-click on
// a web editor's line), and shows no part of it, while the last one is
// selected to its end. An element among them without text (a table, a
// picture) stands as a line of its own marked U+FFFC, which no text compares
// with.
struct Paragraphs {
    QString text;
    std::optional<std::pair<qint64, qint64>> selection;
};

std::optional<Paragraphs> readParagraphs(AtspiAccessible* document)
{
    const int count = atspi::childCount(document);
    if (count <= 0) {
        return std::nullopt;
    }
    Paragraphs read;
    std::optional<qint64> from;
    std::optional<qint64> to;
    std::optional<qint64> caret;
    // The paragraph after the last one that shows a part of the selection,
    // where that part reaches its paragraph's end; else -1.
    int runsOnTo = -1;
    for (int i = 0; i < count; ++i) {
        if (unitSpent()) {
            return std::nullopt;
        }
        if (i > 0) {
            read.text += QLatin1Char('\n');
        }
        const Accessible child = atspi::childAt(document, i);
        const glib::Object<AtspiText> text(child ? atspi_accessible_get_text_iface(child.get()) : nullptr);
        const auto whole = text ? wholeText(text.get()) : std::nullopt;
        if (!whole) {
            read.text += QChar(0xFFFC);
            continue;
        }
        const qint64 start = read.text.size();
        read.text += *whole;
        const auto selection = selectionOffsets(text.get());
        // A paragraph marked selected that holds none of the selection, right
        // after a paragraph selected to its end: the selection ends at its
        // start, and takes the paragraph break before it (a drag to the start
        // of the paragraph after the last one, which LibreOffice copies with
        // that break).
        if ((!selection || selection->second <= selection->first) && to && *to == start - 1
            && hasState(child.get(), ATSPI_STATE_SELECTED)) {
            to = start;
        }
        if (!selection) {
            continue;
        }
        const TextUnits units = unitsOf(child.get(), text.get(), *whole);
        const qint64 first = start + units.toUnits(*whole, selection->first);
        const qint64 last = start + units.toUnits(*whole, selection->second);
        if (last > first) {
            from = from.value_or(first);
            to = last;
            runsOnTo = last == read.text.size() ? i + 1 : -1;
        } else if (runsOnTo == i && first == start) {
            to = start;
            runsOnTo = -1;
        } else if (!caret && hasState(child.get(), ATSPI_STATE_FOCUSED)) {
            caret = first;
        }
    }
    if (from && to) {
        read.selection = std::pair { *from, *to };
    } else if (caret) {
        read.selection = std::pair { *caret, *caret };
    }
    return read;
}

std::optional<AXValue> readFromParagraphs(const AtspiElement& element, const QString& attribute)
{
    const bool known = attribute == AXAttribute::value || attribute == AXAttribute::selectedText
        || attribute == AXAttribute::selectedTextRange || attribute == AXAttribute::numberOfCharacters;
    const auto read = known ? readParagraphs(element.accessible()) : std::nullopt;
    if (!read) {
        return std::nullopt;
    }
    if (attribute == AXAttribute::value) {
        return AXValue(read->text);
    }
    if (attribute == AXAttribute::numberOfCharacters) {
        return AXValue(qint64(read->text.size()));
    }
    if (!read->selection) {
        return std::nullopt;
    }
    const auto [first, last] = *read->selection;
    if (attribute == AXAttribute::selectedText) {
        return AXValue(read->text.mid(first, last - first));
    }
    return AXValue(TextRange { first, last - first });
}

using Reader = std::optional<AXValue> (*)(const AtspiElement&);

const QHash<QString, Reader>& readers()
{
    static const QHash<QString, Reader> table {
        { AXAttribute::focusedUIElement, readFocused },
        { AXAttribute::role, readRole },
        { AXAttribute::title, readTitle },
        { AXAttribute::enabled, readEnabled },
        { AXAttribute::children, readChildren },
        { AXAttribute::menuBar, readMenuBar },
        { AXAttribute::focusedWindow, readFocusedWindow },
        { AXAttribute::window, readWindow },
        { AXAttribute::position, readPosition },
        { AXAttribute::size, readSize },
        { AXAttribute::value, readValue },
        { AXAttribute::selectedText, readSelectedText },
        { AXAttribute::selectedTextRange, readSelectedTextRange },
        { AXAttribute::numberOfCharacters, readNumberOfCharacters },
        { AXAttribute::selectionHolder, readSelectionHolder },
        { AXAttribute::paragraphsAround, readParagraphsAround },
    };
    return table;
}

// Listeners are handed a copy of each event.
void freeEvent(AtspiEvent* event)
{
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

} // namespace

// The element that last announced that it took the focus, or else the one a
// lookup last found. Applications send these events once someone listens;
// they arrive through the AT-SPI thread's main context. GTK 4 announces no
// focus its windows had before their interface was built, so its first lookup
// walks the tree. Lives on the AT-SPI thread.
struct X11Accessibility::FocusEvents {
    X11Accessibility* owner;
    glib::Object<AtspiEventListener> listener;
    Accessible focused;
    // The elements that announced the focus lately, the latest first.
    std::vector<Accessible> announced;
    // The application root each process had when last looked up.
    std::map<qint32, Accessible> applications;
    // The process behind each application's bus name: a name is given once
    // per connection, so its answer holds as long as the name.
    QHash<QByteArray, qint32> processes;

    explicit FocusEvents(X11Accessibility* accessibility)
        : owner(accessibility)
        , listener(atspi_event_listener_new(&FocusEvents::onEvent, this, nullptr))
    {
        for (const char* type : kFocusEvents) {
            glib::Error error;
            if (listener) {
                atspi_event_listener_register(listener.get(), type, error.out());
            }
        }
    }
    ~FocusEvents()
    {
        for (const char* type : kFocusEvents) {
            glib::Error error;
            if (listener) {
                atspi_event_listener_deregister(listener.get(), type, error.out());
            }
        }
    }
    FocusEvents(const FocusEvents&) = delete;
    FocusEvents& operator=(const FocusEvents&) = delete;

    static void onEvent(AtspiEvent* event, void* data)
    {
        const glib::Owned<AtspiEvent, freeEvent> owned(event); // ours to free
        auto* self = static_cast<FocusEvents*>(data);
        const bool gained = event->detail1 == 1 || qstrcmp(event->type, "focus:") == 0;
        if (event->source && gained) {
            self->focused = glib::ref(event->source);
            self->remember(event->source);
        } else if (event->source && event->source == self->focused.get()) {
            self->focused.reset();
        }
        // The observers live on the main thread; the owner outlives this
        // listener, and news queued to its home is dropped with it.
        X11Accessibility* owner = self->owner;
        QMetaObject::invokeMethod(
            owner->m_home.get(), [owner] { owner->notifyFocusObservers(); }, Qt::QueuedConnection);
    }

    // The process's application root: the one found before while it still
    // answers for that process, else the one found before the deadline.
    Accessible application(qint32 pid, const QDeadlineTimer& deadline)
    {
        auto& known = applications;
        if (const auto found = known.find(pid); found != known.end()) {
            // Still there and still that process: one call instead of a search.
            if (processOf(found->second.get()) == pid) {
                return glib::ref(found->second.get());
            }
            known.erase(found);
        }
        Accessible app = atspi::findApplication(pid, [&deadline](const GError*) { return !deadline.hasExpired(); });
        if (app) {
            known[pid] = glib::ref(app.get());
        }
        return app;
    }

    std::optional<qint32> processBehind(AtspiAccessible* accessible)
    {
        const AtspiApplication* app = accessible->parent.app;
        if (!app || !app->bus_name) {
            return processOf(accessible);
        }
        const QByteArray bus(app->bus_name);
        if (const auto known = processes.constFind(bus); known != processes.constEnd()) {
            return *known;
        }
        const auto pid = processOf(accessible);
        if (pid) {
            if (processes.size() > 256) {
                processes.clear();
            }
            processes.insert(bus, *pid);
        }
        return pid;
    }

    void remember(AtspiAccessible* accessible)
    {
        constexpr std::size_t kept = 8;
        std::erase_if(announced, [accessible](const Accessible& known) { return known.get() == accessible; });
        announced.insert(announced.begin(), glib::ref(accessible));
        if (announced.size() > kept) {
            announced.resize(kept);
        }
    }

    // The elements of the application `app` that announced the focus
    // lately, the latest first.
    std::vector<Accessible> announcedIn(AtspiAccessible* app)
    {
        std::vector<Accessible> found;
        const auto pid = processBehind(app);
        for (const Accessible& known : announced) {
            if (pid && processBehind(known.get()) == pid) {
                found.push_back(glib::ref(known.get()));
            }
        }
        return found;
    }

    // The announced element, when it is in this process and still focused.
    Accessible current(qint32 pid)
    {
        if (focused && processBehind(focused.get()) == pid) {
            askAhead(focused.get());
            if (unitSpent()) {
                return {};
            }
        }
        if (!focused || processBehind(focused.get()) != pid || !hasState(focused.get(), ATSPI_STATE_FOCUSED)) {
            return {};
        }
        return glib::ref(focused.get());
    }
};

// The selection changes of every application, heard on the AT-SPI thread
// while someone observes: only those of the observed processes go on to the
// main thread. Each observer's process is kept here as well, so that an
// application selecting as the user drags does not wake the main thread.
struct X11Accessibility::SelectionEvents {
    X11Accessibility* owner;
    glib::Object<AtspiEventListener> listener;
    std::map<qint32, int> observed;

    explicit SelectionEvents(X11Accessibility* accessibility)
        : owner(accessibility)
        , listener(atspi_event_listener_new(&SelectionEvents::onEvent, this, nullptr))
    {
        glib::Error error;
        if (listener) {
            atspi_event_listener_register(listener.get(), kSelectionEvent, error.out());
        }
    }
    ~SelectionEvents()
    {
        glib::Error error;
        if (listener) {
            atspi_event_listener_deregister(listener.get(), kSelectionEvent, error.out());
        }
    }
    SelectionEvents(const SelectionEvents&) = delete;
    SelectionEvents& operator=(const SelectionEvents&) = delete;

    static void onEvent(AtspiEvent* event, void* data)
    {
        const glib::Owned<AtspiEvent, freeEvent> owned(event); // ours to free
        auto* self = static_cast<SelectionEvents*>(data);
        FocusEvents* known = self->owner->m_focusEvents.get();
        if (!event->source || self->observed.empty()) {
            return;
        }
        const std::optional<qint32> pid = known ? known->processBehind(event->source) : processOf(event->source);
        if (!pid || !self->observed.contains(*pid)) {
            return;
        }
        X11Accessibility* owner = self->owner;
        QMetaObject::invokeMethod(
            owner->m_home.get(), [owner, pid = *pid] { owner->notifySelectionObservers(pid); }, Qt::QueuedConnection);
    }
};

namespace
{
// Carries a call made on another thread to the AT-SPI thread and waits for it.
template <class F> bool elsewhere(F&& call, std::invoke_result_t<F&>& result)
{
    auto& thread = atspi::Thread::instance();
    if (thread.isCurrent()) {
        return false;
    }
    result = thread.compute(std::forward<F>(call));
    return true;
}

// How long one unit of work handed over by `run` may ask: an application
// that lets a call time out is not asked again and again in the same unit.
// Each call is bounded by atspi::kCallTimeoutMs, so a unit ends after at most
// this and one call.
constexpr int kUnitBudgetMs = 2 * atspi::kCallTimeoutMs;

class UnitBudget
{
public:
    UnitBudget()
        : m_deadline(kUnitBudgetMs)
    {
        t_unitDeadline = &m_deadline;
        t_memo = &m_memo;
        t_lookupCutShort = false;
    }
    ~UnitBudget()
    {
        t_unitDeadline = nullptr;
        t_memo = nullptr;
    }
    UnitBudget(const UnitBudget&) = delete;
    UnitBudget& operator=(const UnitBudget&) = delete;

private:
    QDeadlineTimer m_deadline;
    UnitMemo m_memo;
};

} // namespace

X11Accessibility::X11Accessibility()
    : m_systemWide(std::make_shared<AtspiElement>(AtspiElement::Kind::systemWide, Accessible()))
    , m_home(std::make_unique<QObject>())
{
    // Registering for focus events asks the registry several times: queued
    // behind the thread's connecting, and known there before any other work.
    atspi::Thread::instance().post([this] {
        m_ready = atspi::Thread::instance().connected();
        if (m_ready) {
            m_focusEvents = std::make_unique<FocusEvents>(this);
        }
    });
}

namespace
{
// How long the end of the program waits for the AT-SPI thread to leave its
// loop once the listeners are released: it has nothing else to do by then.
constexpr int kStopWaitMs = 2000;
} // namespace

void X11Accessibility::releaseListeners()
{
    m_ready = false;
    m_selectionEvents.reset();
    m_focusEvents.reset();
}

void X11Accessibility::shutDown()
{
    if (!atspi::Thread::instance().stop([this] { releaseListeners(); }, kStopWaitMs)) {
        log::write(QStringLiteral("退出时辅助功能线程没能及时结束"));
    }
}

X11Accessibility::~X11Accessibility()
{
    // No event reaches the listener once it is gone; what it queued for the
    // main thread goes with the home object. After shutDown() there is
    // nothing left to release, and nothing runs.
    atspi::Thread::instance().call([this] { releaseListeners(); });
    m_home.reset();
}

void X11Accessibility::post(std::function<void()> work, std::function<void()> resume)
{
    atspi::Thread::instance().post([work = std::move(work), resume = std::move(resume)] {
        {
            const UnitBudget budget;
            work();
        }
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, resume, Qt::QueuedConnection);
        }
    });
}

quint64 X11Accessibility::addFocusObserver(std::function<void()> handler)
{
    const quint64 key = m_nextObserverKey++;
    m_observers.emplace(key, std::move(handler));
    return key;
}

void X11Accessibility::removeFocusObserver(quint64 key)
{
    m_observers.erase(key);
}

void X11Accessibility::notifyFocusObservers()
{
    QList<quint64> keys;
    for (const auto& [key, handler] : m_observers) {
        keys.append(key);
    }
    // An observer may add or remove observers.
    for (const quint64 key : keys) {
        if (const auto found = m_observers.find(key); found != m_observers.end()) {
            const auto handler = found->second;
            handler();
        }
    }
}

quint64 X11Accessibility::addSelectionObserver(qint32 pid, std::function<void()> handler)
{
    const quint64 key = m_selectionObservers.add(pid, std::move(handler));
    // Applications are told of the first listener by the registry, and
    // announce their changes from then on.
    atspi::Thread::instance().post([this, pid] {
        if (!m_ready) {
            return;
        }
        if (!m_selectionEvents) {
            m_selectionEvents = std::make_unique<SelectionEvents>(this);
        }
        ++m_selectionEvents->observed[pid];
    });
    return key;
}

void X11Accessibility::removeSelectionObserver(quint64 key)
{
    const std::optional<qint32> removed = m_selectionObservers.remove(key);
    if (!removed) {
        return;
    }
    const qint32 pid = *removed;
    atspi::Thread::instance().post([this, pid] {
        if (!m_selectionEvents) {
            return;
        }
        auto& observed = m_selectionEvents->observed;
        if (const auto counted = observed.find(pid); counted != observed.end() && --counted->second <= 0) {
            observed.erase(counted);
        }
        // Nobody listens any more: applications stop announcing.
        if (observed.empty()) {
            m_selectionEvents.reset();
        }
    });
}

void X11Accessibility::notifySelectionObservers(qint32 pid)
{
    m_selectionObservers.notify(pid);
}

quint64 X11Accessibility::waitedCalls()
{
    return atspi::Thread::instance().waits();
}

bool X11Accessibility::writeLanded(const QString& asked, const std::optional<QString>& readBack, qint64 lengthBefore,
    qint64 lengthAfter, qint64 replacedLength, const std::vector<qint64>& readBackLengths)
{
    if (!readBack || readBack->contains(QChar(u'\0'))) {
        return false;
    }
    const qint64 grown = lengthAfter - (lengthBefore - replacedLength);
    return std::find(readBackLengths.begin(), readBackLengths.end(), grown) != readBackLengths.end()
        && unicode::comparableFieldText(*readBack) == unicode::comparableFieldText(asked);
}

std::optional<std::pair<int, int>> X11Accessibility::chromiumSelection(
    const QString& whole, std::pair<int, int> reported, int caret)
{
    const auto [start, end] = reported;
    if (codePoints(whole) == whole.size()) {
        return reported;
    }
    if (start >= end) {
        return std::nullopt;
    }
    // The offset meant is the index of the UTF-16 unit where the character
    // at the offset given starts.
    const std::pair mended { int(unitsFromChars(whole, start)), int(unitsFromChars(whole, end)) };
    const bool atReported = caret == start || caret == end;
    const bool atMended = caret == mended.first || caret == mended.second;
    if (end > codePoints(whole) || mended.second > codePoints(whole) || (atReported && !atMended)) {
        return reported;
    }
    return mended;
}

bool X11Accessibility::setBusFlag(const char* property, bool on)
{
    glib::Error error;
    const glib::Object<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
        return false;
    }
    const glib::Owned<GVariant, g_variant_unref> reply(
        g_dbus_connection_call_sync(bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
            "Set", g_variant_new("(ssv)", "org.a11y.Status", property, g_variant_new_boolean(on)), nullptr,
            G_DBUS_CALL_FLAGS_NONE, atspi::kCallTimeoutMs, nullptr, error.out()));
    return bool(reply);
}

QString X11Accessibility::roleName(const QString& atspiRoleName, bool multiLine)
{
    if (atspiRoleName == QLatin1String("entry")) {
        return AXRole::textField;
    }
    if (atspiRoleName == QLatin1String("text")) {
        return multiLine ? AXRole::textArea : AXRole::textField;
    }
    if (atspiRoleName == QLatin1String("combo box")) {
        return AXRole::comboBox;
    }
    if (atspiRoleName == QLatin1String("password text")) {
        return AXRole::secureTextField;
    }
    // Any other role: its name in the same vocabulary ("push button" → AXPushButton).
    QString result = QStringLiteral("AX");
    for (const QString& word : atspiRoleName.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        result += word.left(1).toUpper() + word.mid(1);
    }
    return result;
}

ElementRef X11Accessibility::systemWide()
{
    return m_systemWide;
}

ElementRef X11Accessibility::applicationElement(qint32 pid)
{
    if (ElementRef result; elsewhere([&] { return applicationElement(pid); }, result)) {
        return result;
    }
    if (!m_ready) {
        return nullptr;
    }
    if (unitSpent()) {
        cutShort();
        return nullptr;
    }
    const QDeadlineTimer deadline(kLookupBudgetMs);
    Accessible app = m_focusEvents->application(pid, deadline);
    if (!app && deadline.hasExpired()) {
        cutShort();
    }
    return wrap(std::move(app), AtspiElement::Kind::application);
}

std::optional<AXValue> X11Accessibility::copyValue(const ElementRef& element, const QString& attribute)
{
    if (std::optional<AXValue> result; elsewhere([&] { return copyValue(element, attribute); }, result)) {
        return result;
    }
    const auto* el = cast(element);
    if (!m_ready || !el || unitSpent()) {
        return std::nullopt;
    }
    if (el->kind == AtspiElement::Kind::systemWide) {
        return attribute == AXAttribute::focusedUIElement ? focusedElement() : std::nullopt;
    }
    if (attribute == AXAttribute::focusedTextElement) {
        return elementValue(focusedTextBelow(
            el->accessible(), m_focusEvents->announcedIn(el->accessible()), QDeadlineTimer(kLookupBudgetMs)));
    }
    if (el->kind == AtspiElement::Kind::paragraphs) {
        return readFromParagraphs(*el, attribute);
    }
    const auto reader = readers().value(attribute);
    return reader ? reader(*el) : std::nullopt;
}

std::optional<AXValue> X11Accessibility::focusedElement()
{
    const auto active = WindowFacts::here().active();
    const auto pid = active ? std::optional(active->second) : std::nullopt;
    if (!pid) {
        return std::nullopt;
    }
    if (Accessible known = m_focusEvents->current(*pid)) {
        return elementValue(std::move(known));
    }
    if (unitSpent()) {
        return std::nullopt;
    }
    const QDeadlineTimer deadline(kLookupBudgetMs);
    const Accessible app = m_focusEvents->application(*pid, deadline);
    Accessible found = app ? focusedBelow(app.get(), deadline) : Accessible();
    if (found) {
        m_focusEvents->focused = glib::ref(found.get());
    }
    return elementValue(std::move(found));
}

std::optional<AXValue> X11Accessibility::copyParameterized(
    const ElementRef& element, const QString& attribute, const AXValue& parameter)
{
    if (std::optional<AXValue> result;
        elsewhere([&] { return copyParameterized(element, attribute, parameter); }, result)) {
        return result;
    }
    const auto* el = cast(element);
    if (attribute == AXParameterizedAttribute::focusedElementForSelectedText) {
        const auto* copied = std::get_if<QString>(&parameter);
        if (!m_ready || !el || el->kind != AtspiElement::Kind::application || !el->accessible() || !copied) {
            return std::nullopt;
        }
        if (unitSpent()) {
            cutShort();
            return std::nullopt;
        }
        return elementValue(holderOfCopiedText(
            el->accessible(), *copied, m_focusEvents->announcedIn(el->accessible()), QDeadlineTimer(kLookupBudgetMs)));
    }
    const auto* range = std::get_if<TextRange>(&parameter);
    if (!m_ready || !el || !el->accessible() || !range || range->location < 0 || range->length < 0 || unitSpent()) {
        return std::nullopt;
    }
    const glib::Object<AtspiText> textIface(atspi_accessible_get_text_iface(el->accessible()));
    if (!textIface) {
        return std::nullopt;
    }
    const auto whole = wholeText(textIface.get());
    if (!whole || range->location + range->length > whole->size()) {
        return std::nullopt;
    }
    if (attribute == AXParameterizedAttribute::stringForRange) {
        if (isPassword(el->accessible())) {
            return std::nullopt;
        }
        return AXValue(whole->mid(range->location, range->length));
    }
    if (attribute == AXParameterizedAttribute::boundsForRange) {
        const TextUnits units = unitsOf(el->accessible(), textIface.get(), *whole);
        const int start = units.fromUnits(*whole, range->location);
        const int end = units.fromUnits(*whole, range->location + range->length);
        const bool joinEnds = joinsRangeEnds(el->accessible());
        const auto rect = screenExtents(el->accessible(), [&](AtspiCoordType type, glib::Error& error) {
            return rangeExtents(textIface.get(), start, end, type, joinEnds, error);
        });
        return rect ? std::optional(AXValue(*rect)) : std::nullopt;
    }
    return std::nullopt;
}

namespace
{

// How long an application may take to show a write in its accessibility: a
// second, and more for a large text, which reaches it late on a busy machine
// (the application may answer only after our time-out). Only a write that
// never shows waits this long.
int writeSettleMs(const QString& text)
{
    return int(std::min<qint64>(1000 + text.size() / 200, 8000));
}
constexpr int kWritePollMs = 25;
// How long an application that stopped answering after a write was sent to
// it (busy, swapped out, stopped) is waited for: it takes its calls in the
// order sent, so its first answer after the write tells what became of it.
// Until then nothing more is written into it, and an application that never
// answers in this time is written nothing more at all.
constexpr int kAnswerWaitMs = 30000;

// Whether the last write of this thread was left without an answer.
thread_local bool t_writeUnanswered = false;
// Whether a write still waits for its application's answer: cleared from
// the main thread when the user stops waiting.
std::atomic<bool> g_waitsForAnswers = true;
// How long a length that is neither the one before the write nor the one
// asked stays unchanged before it is taken as what the application made of
// the write (a toolkit that cut or padded the text).
constexpr int kWriteQuietMs = 300;

struct Written {
    bool landed = false;
    // The application's length of its text when the wait ended.
    std::optional<qint64> length;
    // Whether the application answered at all after the write.
    bool answered = true;
};

// Waits until the text inserted at `start` shows in the element: its length
// grown by one of the lengths `replacement` may have in the application's
// unit over `kept` (the length once the selection was taken out), and the
// text there the one asked. Until then the element may still show the text
// before the write or with the selection taken out; any other length that
// stays ends the wait, and so does a text with a NUL in it. Where it stays,
// the text it grew by is what the application made of the one asked: landed
// where it reads as asked in the form every field's text is compared in (an
// application may add marks the user does not read, U+FEFF after an emoji or
// U+200B before a space). An application that does not answer at all is
// waited for first (its first answer comes after the write), for up to
// kAnswerWaitMs; the time to show the write counts from that answer. One that
// falls silent later, or shows the selection taken out and nothing of the
// insertion, is waited for within the same kAnswerWaitMs. A wait the user
// stops ends at once, as unanswered.
Written awaitWrite(
    AtspiText* text, int start, const QString& replacement, qint64 lengthBefore, qint64 kept, const TextUnits& units)
{
    const std::vector<qint64> possibleLengths = units.possibleLengthsOf(replacement);
    const QDeadlineTimer answerDeadline(kAnswerWaitMs);
    QDeadlineTimer deadline(writeSettleMs(replacement));
    std::optional<qint64> length;
    QDeadlineTimer quiet(kWriteQuietMs);
    for (;;) {
        // The user stopped waiting: nothing more is asked or sent.
        if (!g_waitsForAnswers.load()) {
            return Written { false, length, false };
        }
        const Counted counted = askCharacterCount(text);
        const auto now = counted.count;
        // An application that stops answering after it has shown a part of
        // the write (busy, swapped out, stopped) may still take the rest: its
        // silence is waited out like the first one, and what it shows once it
        // answers again is the judgement. Judged during the silence, the
        // write would be taken for one that landed otherwise, and the user's
        // text put back beside what the application still has to take.
        if (!now && (!length || counted.unanswered)) {
            if (answerDeadline.hasExpired()) {
                return Written { false, length, false };
            }
            deadline.setRemainingTime(writeSettleMs(replacement));
            QThread::msleep(kWritePollMs);
            continue;
        }
        if (now != length) {
            quiet.setRemainingTime(kWriteQuietMs);
        }
        if (now) {
            length = now;
        }
        bool asked = false;
        for (const qint64 askedLength : possibleLengths) {
            if (!now || *now != kept + askedLength) {
                continue;
            }
            asked = true;
            const auto readBack = textRange(text, start, int(start + askedLength));
            if (X11Accessibility::writeLanded(
                    replacement, readBack, lengthBefore, *now, lengthBefore - kept, { askedLength })) {
                return Written { true, now };
            }
            if (readBack && readBack->contains(QChar(u'\0'))) {
                return Written { false, now };
            }
        }
        const bool before = now && (*now == lengthBefore || *now == kept);
        // The selection taken out and nothing of the insertion shown: a busy
        // application may still be taking it, however quickly it answers
        // other calls. Judged now, the user's text would be put back beside
        // it; it is waited for up to the answer wait.
        const bool onlyTakenOut = now && *now == kept && kept != lengthBefore;
        if (deadline.hasExpired() && onlyTakenOut && !answerDeadline.hasExpired()) {
            QThread::msleep(kWritePollMs);
            continue;
        }
        // A length neither asked nor before that stays: what the text grew
        // by is what the application made of the write.
        if (now && !asked && !before && quiet.hasExpired()) {
            const auto readBack = *now > kept ? textRange(text, start, int(start + (*now - kept))) : std::nullopt;
            const bool landed = readBack
                && X11Accessibility::writeLanded(
                    replacement, readBack, lengthBefore, *now, lengthBefore - kept, units.possibleLengthsOf(*readBack));
            return Written { landed, now };
        }
        if (deadline.hasExpired()) {
            return Written { false, length };
        }
        QThread::msleep(kWritePollMs);
    }
}

// Replaces the selection (or inserts at the caret) and checks that the text
// landed as asked; when it did not, the user's text is put back.
bool replaceSelection(AtspiAccessible* accessible, const QString& replacement)
{
    t_writeUnanswered = false;
    const glib::Object<AtspiText> textIface(atspi_accessible_get_text_iface(accessible));
    const glib::Object<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(accessible));
    // The text travels as a C string: a NUL would cut it short.
    if (!textIface || !editable || replacement.contains(QChar(u'\0'))) {
        return false;
    }
    const auto whole = wholeText(textIface.get());
    const auto selection = selectionOffsets(textIface.get());
    const auto lengthBefore = characterCount(textIface.get());
    if (!whole || !selection || !lengthBefore) {
        return false;
    }
    const TextUnits units = unitsOf(accessible, textIface.get(), *whole);
    const auto [start, end] = *selection;
    const qint64 startUnits = units.toUnits(*whole, start);
    const QString replaced = whole->mid(startUnits, units.toUnits(*whole, end) - startUnits);
    // A deletion left unanswered may still be taken: the insertion follows
    // it at once, so that the application takes the two in turn whenever it
    // answers again, never the deletion alone.
    if (end > start && removeText(editable.get(), start, end) == Sent::refused) {
        return false;
    }
    // An application busy with a large text may answer after our time-out,
    // and show the text later still: unless it refused the text, what it
    // shows once it has settled is the judgement.
    const qint64 unitLeftMs = t_unitDeadline ? t_unitDeadline->remainingTime() : 0;
    const Sent sent = insertText(editable.get(), start, replacement, units);
    const Written written = sent == Sent::refused
        ? Written { false, characterCount(textIface.get()) }
        : awaitWrite(textIface.get(), start, replacement, *lengthBefore, *lengthBefore - (end - start), units);
    if (written.landed) {
        // The wait was the write's own, and the application has answered:
        // the unit keeps the time it had to ask (to read the text back).
        if (t_unitDeadline) {
            t_unitDeadline->setRemainingTime(unitLeftMs);
        }
        return true;
    }
    // An application that never answered may still take what was sent:
    // nothing more goes to it, neither a put-back nor another way of writing.
    if (!written.answered) {
        t_writeUnanswered = true;
        return false;
    }
    // Whatever went in is not what was asked: put the user's text back as it
    // was, selected, so that the caller's next way of writing finds it (where
    // the application lets its selection be set: GTK 3's text view does only
    // while something is selected, so the caller looks before it writes
    // again). The application has answered since the write, so it has taken
    // all that was sent. Only what it shows to have landed is taken out, and
    // where it shows nothing of the write, nothing is put back.
    const bool untouched
        = !written.length || (*written.length == *lengthBefore && textRange(textIface.get(), start, end) == replaced);
    if (untouched) {
        return false;
    }
    const qint64 landed = *written.length - (*lengthBefore - (end - start));
    if (landed > 0) {
        deleteText(editable.get(), start, int(start + landed));
    }
    if (!replaced.isEmpty() && insertText(editable.get(), start, replaced, units) == Sent::done) {
        glib::Error error;
        atspi_text_set_selection(textIface.get(), 0, start, int(start + units.lengthOf(replaced)), error.out());
    }
    return false;
}

// Selects a range given in UTF-16 units, or puts the caret at its start when
// it is empty; true when the element reports that selection afterwards. A
// range may reach past the end of the text the application gives, up to the
// field's length as it counts it (the whole field holding a widget).
// How long a caret set before a selection is waited for to show.
constexpr int kCaretShownMs = 300;

bool selectRange(AtspiAccessible* accessible, const TextRange& range)
{
    const glib::Object<AtspiText> textIface(atspi_accessible_get_text_iface(accessible));
    const auto whole = textIface ? wholeText(textIface.get()) : std::nullopt;
    if (!whole || range.location < 0 || range.length < 0) {
        return false;
    }
    const TextUnits units = unitsOf(accessible, textIface.get(), *whole);
    if (range.location + range.length > whole->size()) {
        const auto count = characterCount(textIface.get());
        if (!count || range.location + range.length > units.fieldLength(*whole, *count)) {
            return false;
        }
    }
    const int start = units.fromUnits(*whole, range.location);
    const int end = units.fromUnits(*whole, range.location + range.length);
    glib::Error error;
    // A selection that reads as the one asked for may still run on beyond
    // the element (Chromium's, from a web editor's block to the start of the
    // next, which the block shows as its own part alone), and so may one its
    // application cannot place: a caret at its start first, so that the
    // selection asked for is set anew, not taken as already there.
    const SelectionSeen before = seenSelection(textIface.get());
    if (start != end && (before.offsets == std::pair { start, end } || before.unplaced)) {
        glib::Error caretError;
        atspi_text_set_caret_offset(textIface.get(), start, caretError.out());
        // Chromium shows the caret a moment later, and until then takes the
        // selection asked for as already there.
        const QDeadlineTimer shown(kCaretShownMs);
        while (!caretError && !shown.hasExpired() && selectionOffsets(textIface.get()) != std::pair { start, start }) {
            QThread::msleep(10);
        }
    }
    if (start == end) {
        const int count = atspi_text_get_n_selections(textIface.get(), error.out());
        for (int i = count - 1; i >= 0; --i) {
            glib::Error removeError;
            atspi_text_remove_selection(textIface.get(), i, removeError.out());
        }
        atspi_text_set_caret_offset(textIface.get(), start, error.out());
    } else {
        glib::Error countError;
        const int count = atspi_text_get_n_selections(textIface.get(), countError.out());
        if (count > 0) {
            atspi_text_set_selection(textIface.get(), 0, start, end, error.out());
        } else {
            atspi_text_add_selection(textIface.get(), start, end, error.out());
        }
    }
    if (start != end && isChromium(accessible) && codePoints(*whole) != whole->size()) {
        t_setInChromium = SetInChromium { glib::ref(accessible), *whole, { start, end } };
    }
    const auto now = selectionOffsets(textIface.get());
    return now && now->first == start && now->second == end;
}

} // namespace

bool X11Accessibility::setValue(const ElementRef& element, const QString& attribute, const AXValue& value)
{
    if (bool result = false; elsewhere([&] { return setValue(element, attribute, value); }, result)) {
        return result;
    }
    t_writeUnanswered = false;
    const auto* el = cast(element);
    if (!m_ready || !el || unitSpent()) {
        return false;
    }
    // The paragraphs read as one are a view to read: its offsets are none
    // of the document's, and nothing is written or selected through it.
    if (el->kind == AtspiElement::Kind::paragraphs) {
        return false;
    }
    const MemoPause writing;
    if (el->kind == AtspiElement::Kind::application) {
        // The desktop has one switch for everyone rather than one per application.
        const auto* on = std::get_if<bool>(&value);
        if (!on) {
            return false;
        }
        if (attribute == AXAttribute::enhancedUserInterface) {
            return setBusFlag("IsEnabled", *on);
        }
        if (attribute == AXAttribute::manualAccessibility) {
            return setBusFlag("ScreenReaderEnabled", *on);
        }
        return false;
    }
    if (attribute == AXAttribute::selectedTextRange) {
        const auto* range = std::get_if<TextRange>(&value);
        return range && el->accessible() && selectRange(el->accessible(), *range);
    }
    const auto* replacement = std::get_if<QString>(&value);
    if (attribute != AXAttribute::selectedText || !replacement || !el->accessible()) {
        return false;
    }
    if (settability(element, attribute) != Settability::settable) {
        return false;
    }
    return replaceSelection(el->accessible(), *replacement);
}

bool X11Accessibility::lastWriteUnanswered()
{
    if (bool result = false; elsewhere([&] { return lastWriteUnanswered(); }, result)) {
        return result;
    }
    return t_writeUnanswered;
}

bool X11Accessibility::lookupsCutShort()
{
    if (bool result = false; elsewhere([&] { return lookupsCutShort(); }, result)) {
        return result;
    }
    return t_lookupCutShort;
}

bool X11Accessibility::answers(const ElementRef& element)
{
    if (bool result = false; elsewhere([&] { return answers(element); }, result)) {
        return result;
    }
    const auto* el = cast(element);
    if (!m_ready || !el || !el->accessible()) {
        return true;
    }
    // A question the application answers at once, in its turn; an error
    // (the element or the application gone) is an answer as well.
    Questions questions(el->accessible());
    const std::size_t asked = questions.ask(kAccessibleInterface, "GetRole");
    bool unanswered = false;
    questions.answer(asked, &unanswered);
    return !unanswered;
}

void X11Accessibility::setWaitsForAnswers(bool waits)
{
    g_waitsForAnswers.store(waits);
}

Settability X11Accessibility::settability(const ElementRef& element, const QString& attribute)
{
    if (Settability result = Settability::unknown; elsewhere([&] { return settability(element, attribute); }, result)) {
        return result;
    }
    const auto* el = cast(element);
    if (!m_ready || !el || unitSpent()) {
        return Settability::unknown;
    }
    if (el->kind == AtspiElement::Kind::application) {
        return attribute == AXAttribute::enhancedUserInterface || attribute == AXAttribute::manualAccessibility
            ? Settability::settable
            : Settability::unknown;
    }
    AtspiAccessible* acc = el->accessible();
    if (!acc || (attribute != AXAttribute::value && attribute != AXAttribute::selectedText)) {
        return Settability::unknown;
    }
    const glib::Object<AtspiText> textIface(atspi_accessible_get_text_iface(acc));
    if (!textIface) {
        return Settability::unknown;
    }
    // A terminal shows its screen as text; typing into it is never ours to do.
    if (roleOf(acc) == ATSPI_ROLE_TERMINAL) {
        return Settability::readOnly;
    }
    // The state says whether the user can type here; the editable-text
    // interface only whether its text can be set directly. States that did
    // not come in time read as those of an element that is gone: then
    // nothing is known.
    glib::Object<AtspiStateSet> holder;
    AtspiStateSet* states = statesOf(acc, holder);
    if (contains(states, ATSPI_STATE_DEFUNCT)) {
        return Settability::unknown;
    }
    if (!contains(states, ATSPI_STATE_EDITABLE) || contains(states, ATSPI_STATE_READ_ONLY)) {
        return Settability::readOnly;
    }
    const glib::Object<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(acc));
    return editable ? Settability::settable : Settability::editableByKeys;
}

std::optional<qint32> X11Accessibility::processId(const ElementRef& element)
{
    if (std::optional<qint32> result; elsewhere([&] { return processId(element); }, result)) {
        return result;
    }
    const auto* el = cast(element);
    if (!m_ready || !el || !el->accessible() || unitSpent()) {
        return std::nullopt;
    }
    return processOf(el->accessible());
}

} // namespace qelt::os::x11
