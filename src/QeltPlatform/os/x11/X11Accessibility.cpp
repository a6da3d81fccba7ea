#include "QeltPlatform/os/x11/X11Accessibility.h"

#include "QeltPlatform/os/x11/X11Display.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <QHash>
#include <QRect>

#include <functional>

#include <unistd.h>

namespace qelt::os::x11
{

namespace
{

constexpr int kTimeoutMs = 300;
constexpr int kMaxWalk = 4000;

template <typename T> struct GObjectPtr {
    T* ptr = nullptr;
    GObjectPtr() = default;
    explicit GObjectPtr(T* p)
        : ptr(p)
    {
    }
    ~GObjectPtr()
    {
        if (ptr) {
            g_object_unref(ptr);
        }
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    GObjectPtr(GObjectPtr&& o) noexcept
        : ptr(std::exchange(o.ptr, nullptr))
    {
    }
    T* get() const
    {
        return ptr;
    }
    explicit operator bool() const
    {
        return ptr != nullptr;
    }
};

// Swallows a GError: every failure here is just "no value".
struct Error {
    GError* error = nullptr;
    ~Error()
    {
        if (error) {
            g_error_free(error);
        }
    }
    GError** operator&()
    {
        return &error;
    }
    bool failed() const
    {
        return error != nullptr;
    }
};

class AtspiElement final : public AXElement
{
public:
    // menuBody: the menu under a menu-bar item. AT-SPI has the bar item and
    // its menu in one object; the desktop code expects the menu as the bar
    // item's only child, with the menu items below it.
    enum class Kind { systemWide, application, element, menuBody };
    AtspiElement(Kind kind, AtspiAccessible* accessible)
        : kind(kind)
        , accessible(accessible)
    {
    }
    ~AtspiElement() override
    {
        if (accessible) {
            g_object_unref(accessible);
        }
    }
    // One reference, released once: never copied.
    AtspiElement(const AtspiElement&) = delete;
    AtspiElement& operator=(const AtspiElement&) = delete;
    Kind kind;
    AtspiAccessible* accessible; // owned reference; null for the system-wide element
};

const AtspiElement* cast(const ElementRef& element)
{
    return dynamic_cast<const AtspiElement*>(element.get());
}

ElementRef wrap(AtspiAccessible* accessible, AtspiElement::Kind kind = AtspiElement::Kind::element)
{
    if (!accessible) {
        return nullptr;
    }
    return std::make_shared<AtspiElement>(kind, accessible);
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state)
{
    GObjectPtr<AtspiStateSet> set(atspi_accessible_get_state_set(accessible));
    return set && atspi_state_set_contains(set.get(), state);
}

AtspiRole roleOf(AtspiAccessible* accessible)
{
    Error error;
    const AtspiRole role = atspi_accessible_get_role(accessible, &error);
    return error.failed() ? ATSPI_ROLE_INVALID : role;
}

bool isPassword(AtspiAccessible* accessible)
{
    return roleOf(accessible) == ATSPI_ROLE_PASSWORD_TEXT;
}

QString takeString(gchar* text)
{
    if (!text) {
        return {};
    }
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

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

// The unit an application's toolkit counts text offsets and lengths in. GTK,
// Scintilla and VTE count characters as AT-SPI specifies; Qt counts UTF-16
// units, and cuts or pads an inserted text to the length given in them.
class TextUnits
{
public:
    explicit TextUnits(bool utf16)
        : m_utf16(utf16)
    {
    }
    // A toolkit offset into `whole` in UTF-16 units, and back.
    qint64 toUnits(const QString& whole, qint64 offset) const
    {
        return m_utf16 ? std::clamp<qint64>(offset, 0, whole.size()) : unitsFromChars(whole, offset);
    }
    int fromUnits(const QString& whole, qint64 units) const
    {
        return int(m_utf16 ? units : charsFromUnits(whole, units));
    }
    // The length of `text` in the toolkit's offsets.
    qint64 lengthOf(const QString& text) const
    {
        return m_utf16 ? text.size() : codePoints(text);
    }
    // The length that goes with an inserted text: GTK and Scintilla read it as
    // UTF-8 bytes.
    int insertLength(const QString& text, const QByteArray& utf8) const
    {
        return int(m_utf16 ? text.size() : utf8.size());
    }

private:
    bool m_utf16;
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
    Error rootError;
    GObjectPtr<AtspiAccessible> root(app->root ? static_cast<AtspiAccessible*>(g_object_ref(app->root))
                                               : atspi_accessible_get_application(accessible, &rootError));
    Toolkit toolkit;
    if (root) {
        Error nameError;
        toolkit.name = takeString(atspi_accessible_get_toolkit_name(root.get(), &nameError));
        Error versionError;
        toolkit.major = takeString(atspi_accessible_get_toolkit_version(root.get(), &versionError))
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
    if (!toolkit.name.isEmpty()) {
        return TextUnits(toolkit.name.startsWith(QLatin1String("Qt"), Qt::CaseInsensitive));
    }
    // An unnamed toolkit shows its unit in its length of a text with a
    // character outside the basic plane.
    if (codePoints(whole) != whole.size()) {
        Error countError;
        const int count = atspi_text_get_character_count(text, &countError);
        return TextUnits(!countError.failed() && count == whole.size());
    }
    return TextUnits(false);
}

// GTK 4 gives extents only relative to the window: it warns and answers
// garbage for screen coordinates. Before 4.10 it did not name itself.
bool extentsInWindowCoordinates(AtspiAccessible* accessible)
{
    const Toolkit toolkit = toolkitOf(accessible);
    return toolkit.name.isEmpty()
        || (toolkit.name.compare(QLatin1String("GTK"), Qt::CaseInsensitive) == 0 && toolkit.major >= 4);
}

// The screen position of the active window when it belongs to the element's
// process: what window coordinates are relative to.
std::optional<QPointF> windowOrigin(AtspiAccessible* accessible)
{
    Error error;
    const guint pid = atspi_accessible_get_process_id(accessible, &error);
    auto& x = X11Display::instance();
    const auto window = x.activeWindow();
    if (error.failed() || !window || x.windowPid(*window) != qint32(pid)) {
        return std::nullopt;
    }
    const auto origin = x.windowOrigin(*window);
    if (!origin) {
        return std::nullopt;
    }
    return QPointF(origin->first, origin->second);
}

// An extents query in screen coordinates, made in window coordinates plus the
// window's origin where the toolkit knows no better.
std::optional<QRectF> screenExtents(
    AtspiAccessible* accessible, const std::function<AtspiRect*(AtspiCoordType, GError**)>& query)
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
    Error error;
    AtspiRect* rect = query(windowOnly ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN, &error);
    if (error.failed() || !rect) {
        if (rect) {
            g_free(rect);
        }
        return std::nullopt;
    }
    const QRectF result = QRectF(rect->x, rect->y, rect->width, rect->height).translated(offset);
    g_free(rect);
    return result;
}

// The selection in the toolkit's offsets, or the caret as an empty range.
std::optional<qint64> characterCount(AtspiText* text)
{
    Error error;
    const int count = atspi_text_get_character_count(text, &error);
    if (error.failed() || count < 0) {
        return std::nullopt;
    }
    return count;
}

// The text between two toolkit offsets.
std::optional<QString> textRange(AtspiText* text, int start, int end)
{
    Error error;
    gchar* raw = atspi_text_get_text(text, start, end, &error);
    if (error.failed() || !raw) {
        if (raw) {
            g_free(raw);
        }
        return std::nullopt;
    }
    return takeString(raw);
}

std::optional<QString> wholeText(AtspiText* text)
{
    return textRange(text, 0, -1);
}

bool deleteText(AtspiEditableText* editable, int start, int end)
{
    Error error;
    return atspi_editable_text_delete_text(editable, start, end, &error) && !error.failed();
}

bool insertText(AtspiEditableText* editable, int position, const QString& text, const TextUnits& units)
{
    const QByteArray utf8 = text.toUtf8();
    Error error;
    return atspi_editable_text_insert_text(editable, position, utf8.constData(), units.insertLength(text, utf8), &error)
        && !error.failed();
}

std::optional<std::pair<int, int>> selectionOffsets(AtspiText* text)
{
    Error error;
    const int count = atspi_text_get_n_selections(text, &error);
    if (error.failed()) {
        return std::nullopt;
    }
    if (count > 0) {
        Error selectionError;
        AtspiRange* range = atspi_text_get_selection(text, 0, &selectionError);
        if (selectionError.failed() || !range) {
            if (range) {
                g_free(range);
            }
            return std::nullopt;
        }
        std::pair<int, int> result { std::min(range->start_offset, range->end_offset),
            std::max(range->start_offset, range->end_offset) };
        g_free(range);
        return result;
    }
    Error caretError;
    const int caret = atspi_text_get_caret_offset(text, &caretError);
    if (caretError.failed() || caret < 0) {
        return std::nullopt;
    }
    return std::pair { caret, caret };
}

AtspiAccessible* findApplication(qint32 pid)
{
    // Our own interface answers on the thread that would be waiting for the
    // answer: asking ourselves only costs the time-out, and our windows are
    // never a source of text anyway.
    if (pid == qint32(getpid())) {
        return nullptr;
    }
    GObjectPtr<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) {
        return nullptr;
    }
    Error error;
    const int count = atspi_accessible_get_child_count(desktop.get(), &error);
    if (error.failed()) {
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        Error childError;
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop.get(), i, &childError);
        if (!app) {
            continue;
        }
        Error pidError;
        const guint appPid = atspi_accessible_get_process_id(app, &pidError);
        if (!pidError.failed() && qint32(appPid) == pid) {
            return app;
        }
        g_object_unref(app);
    }
    return nullptr;
}

using Accept = std::function<bool(AtspiAccessible*, AtspiStateSet*)>;

// Depth-first search below `root`. With `enterOnly` set, subtrees whose root
// lacks that state are skipped. Each element's states are read once.
AtspiAccessible* walk(AtspiAccessible* root, const Accept& accept, int& budget, AtspiStateType enterOnly)
{
    Error error;
    const int count = atspi_accessible_get_child_count(root, &error);
    if (error.failed()) {
        return nullptr;
    }
    for (int i = 0; i < count && budget > 0; ++i) {
        --budget;
        Error childError;
        AtspiAccessible* child = atspi_accessible_get_child_at_index(root, i, &childError);
        if (!child) {
            continue;
        }
        GObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(child));
        if (enterOnly != ATSPI_STATE_INVALID && !(states && atspi_state_set_contains(states.get(), enterOnly))) {
            g_object_unref(child);
            continue;
        }
        if (accept(child, states.get())) {
            return child;
        }
        if (AtspiAccessible* found = walk(child, accept, budget, enterOnly)) {
            g_object_unref(child);
            return found;
        }
        g_object_unref(child);
    }
    return nullptr;
}

bool isFocused(AtspiAccessible*, AtspiStateSet* states)
{
    return states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
}

AtspiAccessible* focusedBelow(AtspiAccessible* app)
{
    // GTK 3 answers a collection query in one round trip; Qt and GTK 4 do not
    // implement it, so fall back to walking the tree.
    if (AtspiCollection* collection = atspi_accessible_get_collection_iface(app)) {
        GObjectPtr<AtspiCollection> owned(collection);
        GObjectPtr<AtspiStateSet> states(atspi_state_set_new(nullptr));
        atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
        GObjectPtr<AtspiMatchRule> rule(
            atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE,
                nullptr, ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
        Error error;
        GArray* matches = atspi_collection_get_matches(
            collection, rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
        if (matches) {
            AtspiAccessible* found = nullptr;
            for (guint i = 0; i < matches->len; ++i) {
                auto* candidate = g_array_index(matches, AtspiAccessible*, i);
                if (!found && candidate) {
                    found = candidate;
                } else if (candidate) {
                    g_object_unref(candidate);
                }
            }
            g_array_free(matches, TRUE);
            if (found) {
                return found;
            }
        }
    }
    // Only what is on screen first; GTK 4 marks only its windows as showing,
    // so then every visible element.
    int budget = kMaxWalk;
    if (AtspiAccessible* found = walk(app, isFocused, budget, ATSPI_STATE_SHOWING)) {
        return found;
    }
    budget = kMaxWalk;
    return walk(app, isFocused, budget, ATSPI_STATE_VISIBLE);
}

} // namespace

// The element that last announced that it took the focus. Applications send
// these events once someone listens; they arrive through the main loop.
struct X11Accessibility::FocusEvents {
    AtspiEventListener* listener = nullptr;
    AtspiAccessible* focused = nullptr; // owned reference

    FocusEvents()
    {
        listener = atspi_event_listener_new(&FocusEvents::onEvent, this, nullptr);
        Error error;
        if (listener && !atspi_event_listener_register(listener, "object:state-changed:focused", &error)) {
            g_object_unref(listener);
            listener = nullptr;
        }
    }
    ~FocusEvents()
    {
        if (listener) {
            Error error;
            atspi_event_listener_deregister(listener, "object:state-changed:focused", &error);
            g_object_unref(listener);
        }
        forget();
    }
    FocusEvents(const FocusEvents&) = delete;
    FocusEvents& operator=(const FocusEvents&) = delete;

    void forget()
    {
        if (focused) {
            g_object_unref(std::exchange(focused, nullptr));
        }
    }

    static void onEvent(AtspiEvent* event, void* data)
    {
        auto* self = static_cast<FocusEvents*>(data);
        if (event->source && event->detail1 == 1) {
            self->forget();
            self->focused = static_cast<AtspiAccessible*>(g_object_ref(event->source));
        } else if (event->source && event->source == self->focused) {
            self->forget();
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }

    // The announced element, when it is in this process and still focused.
    AtspiAccessible* current(qint32 pid) const
    {
        if (!focused) {
            return nullptr;
        }
        Error error;
        const guint owner = atspi_accessible_get_process_id(focused, &error);
        if (error.failed() || qint32(owner) != pid || !hasState(focused, ATSPI_STATE_FOCUSED)) {
            return nullptr;
        }
        return static_cast<AtspiAccessible*>(g_object_ref(focused));
    }
};

X11Accessibility::X11Accessibility()
    : m_systemWide(std::make_shared<AtspiElement>(AtspiElement::Kind::systemWide, nullptr))
{
    // atspi_init answers 1 when it was already initialised by someone else.
    const int status = atspi_init();
    m_ready = status == 0 || status == 1;
    if (m_ready) {
        atspi_set_timeout(kTimeoutMs, kTimeoutMs);
        m_focusEvents = std::make_unique<FocusEvents>();
    }
}

X11Accessibility::~X11Accessibility() = default;

bool X11Accessibility::writeLanded(const QString& asked, const std::optional<QString>& readBack, qint64 lengthBefore,
    qint64 lengthAfter, qint64 replacedLength, qint64 askedLength)
{
    return readBack && *readBack == asked && !readBack->contains(QChar(u'\0'))
        && lengthAfter == lengthBefore - replacedLength + askedLength;
}

bool X11Accessibility::setBusFlag(const char* property, bool on)
{
    Error error;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        return false;
    }
    Error callError;
    GVariant* reply
        = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
            g_variant_new("(ssv)", "org.a11y.Status", property, g_variant_new_boolean(on)), nullptr,
            G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &callError);
    if (reply) {
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return reply != nullptr;
}

QString X11Accessibility::roleName(const QString& atspiRoleName, bool multiLine)
{
    if (atspiRoleName == QLatin1String("entry")) {
        return QStringLiteral("AXTextField");
    }
    if (atspiRoleName == QLatin1String("text")) {
        return multiLine ? QStringLiteral("AXTextArea") : QStringLiteral("AXTextField");
    }
    if (atspiRoleName == QLatin1String("combo box")) {
        return QStringLiteral("AXComboBox");
    }
    if (atspiRoleName == QLatin1String("password text")) {
        return QStringLiteral("AXSecureTextField");
    }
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
    if (!m_ready) {
        return nullptr;
    }
    return wrap(findApplication(pid), AtspiElement::Kind::application);
}

std::optional<AXValue> X11Accessibility::copyValue(const ElementRef& element, const QString& attribute)
{
    const auto* el = cast(element);
    if (!m_ready || !el) {
        return std::nullopt;
    }
    if (el->kind == AtspiElement::Kind::systemWide) {
        if (attribute != QLatin1String("AXFocusedUIElement")) {
            return std::nullopt;
        }
        auto& x = X11Display::instance();
        const auto window = x.activeWindow();
        const auto pid = window ? x.windowPid(*window) : std::nullopt;
        if (!pid) {
            return std::nullopt;
        }
        if (auto announced = wrap(m_focusEvents->current(*pid))) {
            return AXValue(announced);
        }
        GObjectPtr<AtspiAccessible> app(findApplication(*pid));
        if (!app) {
            return std::nullopt;
        }
        if (auto focused = wrap(focusedBelow(app.get()))) {
            return AXValue(focused);
        }
        return std::nullopt;
    }

    AtspiAccessible* acc = el->accessible;
    if (attribute == QLatin1String("AXFocusedUIElement")) {
        if (auto focused = wrap(focusedBelow(acc))) {
            return AXValue(focused);
        }
        return std::nullopt;
    }
    if (attribute == QLatin1String("AXRole")) {
        Error error;
        gchar* name = atspi_accessible_get_role_name(acc, &error);
        if (error.failed() || !name) {
            if (name) {
                g_free(name);
            }
            return std::nullopt;
        }
        return AXValue(roleName(takeString(name), hasState(acc, ATSPI_STATE_MULTI_LINE)));
    }
    if (attribute == QLatin1String("AXTitle")) {
        Error error;
        gchar* name = atspi_accessible_get_name(acc, &error);
        if (error.failed()) {
            if (name) {
                g_free(name);
            }
            return std::nullopt;
        }
        // GTK pads menu item names with spaces where the accelerator goes.
        return AXValue(takeString(name).trimmed());
    }
    if (attribute == QLatin1String("AXEnabled")) {
        GObjectPtr<AtspiStateSet> set(atspi_accessible_get_state_set(acc));
        if (!set) {
            return std::nullopt;
        }
        return AXValue(bool(atspi_state_set_contains(set.get(), ATSPI_STATE_ENABLED)
            || atspi_state_set_contains(set.get(), ATSPI_STATE_SENSITIVE)));
    }
    if (attribute == QLatin1String("AXChildren")) {
        if (el->kind == AtspiElement::Kind::element && roleOf(acc) == ATSPI_ROLE_MENU) {
            Error parentError;
            GObjectPtr<AtspiAccessible> parent(atspi_accessible_get_parent(acc, &parentError));
            if (parent && roleOf(parent.get()) == ATSPI_ROLE_MENU_BAR) {
                return AXValue(QList<ElementRef> {
                    wrap(static_cast<AtspiAccessible*>(g_object_ref(acc)), AtspiElement::Kind::menuBody) });
            }
        }
        Error error;
        const int count = atspi_accessible_get_child_count(acc, &error);
        if (error.failed()) {
            return std::nullopt;
        }
        QList<ElementRef> children;
        for (int i = 0; i < count; ++i) {
            Error childError;
            if (auto child = wrap(atspi_accessible_get_child_at_index(acc, i, &childError))) {
                children.append(child);
            }
        }
        return AXValue(children);
    }
    if (attribute == QLatin1String("AXMenuBar")) {
        int budget = 400;
        auto found = walk(
            acc, [](AtspiAccessible* a, AtspiStateSet*) { return roleOf(a) == ATSPI_ROLE_MENU_BAR; }, budget,
            ATSPI_STATE_INVALID);
        if (auto bar = wrap(found)) {
            return AXValue(bar);
        }
        return std::nullopt;
    }
    if (attribute == QLatin1String("AXFocusedWindow")) {
        int budget = 64;
        auto found = walk(
            acc,
            [](AtspiAccessible*, AtspiStateSet* states) {
                return states && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
            },
            budget, ATSPI_STATE_INVALID);
        if (auto window = wrap(found)) {
            return AXValue(window);
        }
        return std::nullopt;
    }
    if (attribute == QLatin1String("AXWindow")) {
        Error error;
        AtspiAccessible* current = atspi_accessible_get_parent(acc, &error);
        for (int depth = 0; current && depth < 64; ++depth) {
            const AtspiRole role = roleOf(current);
            if (role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG) {
                return AXValue(wrap(current));
            }
            Error parentError;
            AtspiAccessible* parent = atspi_accessible_get_parent(current, &parentError);
            g_object_unref(current);
            current = parent;
        }
        if (current) {
            g_object_unref(current);
        }
        return std::nullopt;
    }
    if (attribute == QLatin1String("AXPosition") || attribute == QLatin1String("AXSize")) {
        GObjectPtr<AtspiComponent> component(atspi_accessible_get_component_iface(acc));
        if (!component) {
            return std::nullopt;
        }
        const auto rect = screenExtents(acc, [&](AtspiCoordType type, GError** error) {
            return atspi_component_get_extents(component.get(), type, error);
        });
        if (!rect) {
            return std::nullopt;
        }
        return attribute == QLatin1String("AXPosition") ? AXValue(rect->topLeft()) : AXValue(rect->size());
    }

    const bool text = attribute == QLatin1String("AXValue") || attribute == QLatin1String("AXSelectedText")
        || attribute == QLatin1String("AXSelectedTextRange");
    if (!text) {
        return std::nullopt;
    }
    GObjectPtr<AtspiText> textIface(atspi_accessible_get_text_iface(acc));
    if (!textIface) {
        return std::nullopt;
    }
    // A password field's characters are never read, not even as dots.
    if (attribute != QLatin1String("AXSelectedTextRange") && isPassword(acc)) {
        return std::nullopt;
    }
    const auto whole = wholeText(textIface.get());
    if (!whole) {
        return std::nullopt;
    }
    if (attribute == QLatin1String("AXValue")) {
        return AXValue(*whole);
    }
    const auto selection = selectionOffsets(textIface.get());
    if (!selection) {
        return std::nullopt;
    }
    const TextUnits units = unitsOf(acc, textIface.get(), *whole);
    const qint64 start = units.toUnits(*whole, selection->first);
    const qint64 end = units.toUnits(*whole, selection->second);
    if (attribute == QLatin1String("AXSelectedText")) {
        return AXValue(whole->mid(start, end - start));
    }
    return AXValue(TextRange { start, end - start });
}

std::optional<AXValue> X11Accessibility::copyParameterized(
    const ElementRef& element, const QString& attribute, const AXValue& parameter)
{
    const auto* el = cast(element);
    const auto* range = std::get_if<TextRange>(&parameter);
    if (!m_ready || !el || !el->accessible || !range || range->location < 0 || range->length < 0) {
        return std::nullopt;
    }
    GObjectPtr<AtspiText> textIface(atspi_accessible_get_text_iface(el->accessible));
    if (!textIface) {
        return std::nullopt;
    }
    const auto whole = wholeText(textIface.get());
    if (!whole || range->location + range->length > whole->size()) {
        return std::nullopt;
    }
    if (attribute == QLatin1String("AXStringForRange")) {
        if (isPassword(el->accessible)) {
            return std::nullopt;
        }
        return AXValue(whole->mid(range->location, range->length));
    }
    if (attribute == QLatin1String("AXBoundsForRange")) {
        const TextUnits units = unitsOf(el->accessible, textIface.get(), *whole);
        const int start = units.fromUnits(*whole, range->location);
        const int end = units.fromUnits(*whole, range->location + range->length);
        const auto rect = screenExtents(el->accessible, [&](AtspiCoordType type, GError** error) -> AtspiRect* {
            if (type == ATSPI_COORD_TYPE_SCREEN) {
                return atspi_text_get_range_extents(textIface.get(), start, end, type, error);
            }
            // GTK 4 answers garbage for a range: join its first and last characters.
            AtspiRect* first = atspi_text_get_character_extents(textIface.get(), start, type, error);
            if (!first || end - 1 <= start || (error && *error)) {
                return first;
            }
            AtspiRect* last = atspi_text_get_character_extents(textIface.get(), end - 1, type, error);
            if (last) {
                const QRect joined = QRect(first->x, first->y, first->width, first->height)
                                         .united(QRect(last->x, last->y, last->width, last->height));
                *first = AtspiRect { joined.x(), joined.y(), joined.width(), joined.height() };
                g_free(last);
            }
            return first;
        });
        if (!rect) {
            return std::nullopt;
        }
        return AXValue(*rect);
    }
    return std::nullopt;
}

bool X11Accessibility::setValue(const ElementRef& element, const QString& attribute, const AXValue& value)
{
    const auto* el = cast(element);
    if (!m_ready || !el) {
        return false;
    }
    if (el->kind == AtspiElement::Kind::application) {
        // The desktop has one switch for everyone rather than one per application.
        const auto* on = std::get_if<bool>(&value);
        if (!on) {
            return false;
        }
        if (attribute == QLatin1String("AXEnhancedUserInterface")) {
            return setBusFlag("IsEnabled", *on);
        }
        if (attribute == QLatin1String("AXManualAccessibility")) {
            return setBusFlag("ScreenReaderEnabled", *on);
        }
        return false;
    }
    const auto* replacement = std::get_if<QString>(&value);
    if (attribute != QLatin1String("AXSelectedText") || !replacement || !el->accessible) {
        return false;
    }
    if (settability(element, attribute) != Settability::settable) {
        return false;
    }
    GObjectPtr<AtspiText> textIface(atspi_accessible_get_text_iface(el->accessible));
    GObjectPtr<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(el->accessible));
    if (!textIface || !editable) {
        return false;
    }
    // The text travels as a C string: a NUL would cut it short.
    if (replacement->contains(QChar(u'\0'))) {
        return false;
    }
    const auto whole = wholeText(textIface.get());
    const auto selection = selectionOffsets(textIface.get());
    const auto lengthBefore = characterCount(textIface.get());
    if (!whole || !selection || !lengthBefore) {
        return false;
    }
    const TextUnits units = unitsOf(el->accessible, textIface.get(), *whole);
    const auto [start, end] = *selection;
    const qint64 startUnits = units.toUnits(*whole, start);
    const QString replaced = whole->mid(startUnits, units.toUnits(*whole, end) - startUnits);
    if (end > start && !deleteText(editable.get(), start, end)) {
        return false;
    }
    const bool inserted = insertText(editable.get(), start, *replacement, units);
    const qint64 askedLength = units.lengthOf(*replacement);
    const auto lengthAfter = characterCount(textIface.get());
    if (inserted && lengthAfter
        && writeLanded(*replacement, textRange(textIface.get(), start, int(start + askedLength)), *lengthBefore,
            *lengthAfter, end - start, askedLength)) {
        return true;
    }
    // Whatever went in is not what was asked: put the user's text back as it
    // was, selected, so that the caller's next way of writing finds it.
    if (lengthAfter) {
        const qint64 landed = *lengthAfter - (*lengthBefore - (end - start));
        if (landed > 0) {
            deleteText(editable.get(), start, int(start + landed));
        }
    }
    if (!replaced.isEmpty() && insertText(editable.get(), start, replaced, units)) {
        Error error;
        atspi_text_set_selection(textIface.get(), 0, start, int(start + units.lengthOf(replaced)), &error);
    }
    return false;
}

Settability X11Accessibility::settability(const ElementRef& element, const QString& attribute)
{
    const auto* el = cast(element);
    if (!m_ready || !el) {
        return Settability::unknown;
    }
    if (el->kind == AtspiElement::Kind::application) {
        return attribute == QLatin1String("AXEnhancedUserInterface")
                || attribute == QLatin1String("AXManualAccessibility")
            ? Settability::settable
            : Settability::unknown;
    }
    if (!el->accessible || (attribute != QLatin1String("AXValue") && attribute != QLatin1String("AXSelectedText"))) {
        return Settability::unknown;
    }
    GObjectPtr<AtspiText> textIface(atspi_accessible_get_text_iface(el->accessible));
    if (!textIface) {
        return Settability::unknown;
    }
    // A terminal shows its screen as text; typing into it is never ours to do.
    if (roleOf(el->accessible) == ATSPI_ROLE_TERMINAL) {
        return Settability::readOnly;
    }
    GObjectPtr<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(el->accessible));
    return editable && hasState(el->accessible, ATSPI_STATE_EDITABLE) ? Settability::settable : Settability::readOnly;
}

std::optional<qint32> X11Accessibility::processId(const ElementRef& element)
{
    const auto* el = cast(element);
    if (!m_ready || !el || !el->accessible) {
        return std::nullopt;
    }
    Error error;
    const guint pid = atspi_accessible_get_process_id(el->accessible, &error);
    if (error.failed() || pid == 0) {
        return std::nullopt;
    }
    return qint32(pid);
}

} // namespace qelt::os::x11
