#include "QeltPlatform/os/x11/X11Accessibility.h"

#include "QeltPlatform/os/x11/X11Display.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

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

std::optional<QString> wholeText(AtspiText* text)
{
    Error error;
    gchar* raw = atspi_text_get_text(text, 0, -1, &error);
    if (error.failed() || !raw) {
        if (raw) {
            g_free(raw);
        }
        return std::nullopt;
    }
    return takeString(raw);
}

// AT-SPI counts characters (code points); the desktop code counts UTF-16 units.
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

// The selection in characters, or the caret as an empty range.
std::optional<std::pair<int, int>> selectionChars(AtspiText* text)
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

// Depth-first search below `root` that skips subtrees not on screen.
AtspiAccessible* walk(
    AtspiAccessible* root, const std::function<bool(AtspiAccessible*)>& accept, int& budget, bool requireShowing)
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
        if (requireShowing && !hasState(child, ATSPI_STATE_SHOWING)) {
            g_object_unref(child);
            continue;
        }
        if (accept(child)) {
            return child;
        }
        if (AtspiAccessible* found = walk(child, accept, budget, requireShowing)) {
            g_object_unref(child);
            return found;
        }
        g_object_unref(child);
    }
    return nullptr;
}

AtspiAccessible* focusedBelow(AtspiAccessible* app)
{
    // GTK answers a collection query in one round trip; Qt does not implement
    // it, so fall back to walking the visible tree.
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
    int budget = kMaxWalk;
    return walk(
        app, [](AtspiAccessible* a) { return hasState(a, ATSPI_STATE_FOCUSED); }, budget, true);
}

} // namespace

X11Accessibility::X11Accessibility()
    : m_systemWide(std::make_shared<AtspiElement>(AtspiElement::Kind::systemWide, nullptr))
{
    // atspi_init answers 1 when it was already initialised by someone else.
    const int status = atspi_init();
    m_ready = status == 0 || status == 1;
    if (m_ready) {
        atspi_set_timeout(kTimeoutMs, kTimeoutMs);
    }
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
            acc, [](AtspiAccessible* a) { return roleOf(a) == ATSPI_ROLE_MENU_BAR; }, budget, false);
        if (auto bar = wrap(found)) {
            return AXValue(bar);
        }
        return std::nullopt;
    }
    if (attribute == QLatin1String("AXFocusedWindow")) {
        int budget = 64;
        auto found = walk(
            acc, [](AtspiAccessible* a) { return hasState(a, ATSPI_STATE_ACTIVE); }, budget, false);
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
        Error error;
        AtspiRect* rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
        if (error.failed() || !rect) {
            if (rect) {
                g_free(rect);
            }
            return std::nullopt;
        }
        const AXValue result = attribute == QLatin1String("AXPosition") ? AXValue(QPointF(rect->x, rect->y))
                                                                        : AXValue(QSizeF(rect->width, rect->height));
        g_free(rect);
        return result;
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
    const auto selection = selectionChars(textIface.get());
    if (!selection) {
        return std::nullopt;
    }
    const qint64 start = unitsFromChars(*whole, selection->first);
    const qint64 end = unitsFromChars(*whole, selection->second);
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
        const int start = int(charsFromUnits(*whole, range->location));
        const int end = int(charsFromUnits(*whole, range->location + range->length));
        Error error;
        AtspiRect* rect = atspi_text_get_range_extents(textIface.get(), start, end, ATSPI_COORD_TYPE_SCREEN, &error);
        if (error.failed() || !rect) {
            if (rect) {
                g_free(rect);
            }
            return std::nullopt;
        }
        const QRectF result(rect->x, rect->y, rect->width, rect->height);
        g_free(rect);
        return AXValue(result);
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
    const auto selection = selectionChars(textIface.get());
    if (!selection) {
        return false;
    }
    if (selection->second > selection->first) {
        Error error;
        if (!atspi_editable_text_delete_text(editable.get(), selection->first, selection->second, &error)
            || error.failed()) {
            return false;
        }
    }
    const QByteArray utf8 = replacement->toUtf8();
    Error error;
    return atspi_editable_text_insert_text(editable.get(), selection->first, utf8.constData(), int(utf8.size()), &error)
        && !error.failed();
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
