#include "QeltApp/support/AtspiDriver.h"

#include "common/WaitUntil.h"

namespace qelt::test::atspi
{

namespace calls = os::x11::atspi;
using calls::Accessible;

namespace
{

template <typename Interface> using Iface = glib::Object<Interface>;

QString take(gchar* text)
{
    return calls::fromUtf8(glib::String(text));
}

bool matches(const Node& node, const Query& query)
{
    return (!query.role || node.role() == *query.role) && (!query.name || node.name() == *query.name);
}

void collect(
    const Node& node, const std::function<bool(const Node&)>& match, bool showingOnly, int depth, QList<Node>& found)
{
    // Deeper than any window of ours: a cycle in a broken tree ends here.
    if (depth > 64) {
        return;
    }
    for (const Node& child : node.children()) {
        if (showingOnly && !child.isShowing()) {
            continue;
        }
        if (match(child)) {
            found << child;
        }
        collect(child, match, showingOnly, depth + 1, found);
    }
}

// One number of the value interface (`read`: current, maximum); none
// without the interface or when the call fails.
std::optional<double> readValue(AtspiAccessible* accessible, gdouble (*read)(AtspiValue*, GError**))
{
    const Iface<AtspiValue> value(accessible ? atspi_accessible_get_value_iface(accessible) : nullptr);
    if (!value) {
        return std::nullopt;
    }
    glib::Error error;
    const double number = read(value.get(), error.out());
    return error ? std::nullopt : std::optional(number);
}

} // namespace

Node::Node(Accessible accessible)
    : m_accessible(std::move(accessible))
{
}

Node::Node(const Node& other)
    : m_accessible(glib::ref(other.m_accessible.get()))
{
}

Node& Node::operator=(const Node& other)
{
    if (this != &other) {
        m_accessible = glib::ref(other.m_accessible.get());
    }
    return *this;
}

AtspiRole Node::role() const
{
    return m_accessible ? calls::roleOf(get()) : ATSPI_ROLE_INVALID;
}

QString Node::roleName() const
{
    return m_accessible ? take(atspi_accessible_get_role_name(get(), nullptr)) : QString();
}

QString Node::name() const
{
    return m_accessible ? calls::nameOf(get()) : QString();
}

QString Node::description() const
{
    return m_accessible ? take(atspi_accessible_get_description(get(), nullptr)) : QString();
}

QString Node::describe() const
{
    if (!m_accessible) {
        return QStringLiteral("(no node)");
    }
    return roleName() + QStringLiteral(" “") + name() + QStringLiteral("”");
}

Node Node::parent() const
{
    return m_accessible ? Node(Accessible(atspi_accessible_get_parent(get(), nullptr))) : Node();
}

int Node::childCount() const
{
    return m_accessible ? calls::childCount(get()) : -1;
}

Node Node::child(int index) const
{
    return m_accessible ? Node(calls::childAt(get(), index)) : Node();
}

QList<Node> Node::children() const
{
    QList<Node> list;
    const int count = childCount();
    for (int i = 0; i < count; ++i) {
        if (Node node = child(i)) {
            list << std::move(node);
        }
    }
    return list;
}

int Node::indexInParent() const
{
    return m_accessible ? atspi_accessible_get_index_in_parent(get(), nullptr) : -1;
}

QList<Node> Node::findAll(const std::function<bool(const Node&)>& match, bool showingOnly) const
{
    QList<Node> found;
    if (m_accessible) {
        collect(*this, match, showingOnly, 0, found);
    }
    return found;
}

QList<Node> Node::findAll(const Query& query) const
{
    return findAll([&query](const Node& node) { return matches(node, query); }, query.showingOnly);
}

Node Node::find(const Query& query) const
{
    const QList<Node> found = findAll(query);
    return found.isEmpty() ? Node() : found.first();
}

Node Node::waitFor(const Query& query, int timeoutMs) const
{
    Node found;
    atspi::waitUntil(
        [&] {
            found = find(query);
            return bool(found);
        },
        timeoutMs);
    return found;
}

bool Node::has(AtspiStateType state) const
{
    return m_accessible && calls::hasState(get(), state);
}

bool Node::isShowing() const
{
    if (!m_accessible) {
        return false;
    }
    const glib::Object<AtspiStateSet> states(atspi_accessible_get_state_set(get()));
    return calls::contains(states.get(), ATSPI_STATE_SHOWING) && calls::contains(states.get(), ATSPI_STATE_VISIBLE);
}

bool Node::isFocusable() const
{
    return has(ATSPI_STATE_FOCUSABLE);
}

bool Node::isFocused() const
{
    return has(ATSPI_STATE_FOCUSED);
}

bool Node::isSelected() const
{
    return has(ATSPI_STATE_SELECTED);
}

bool Node::isEnabled() const
{
    return has(ATSPI_STATE_ENABLED);
}

bool Node::isChecked() const
{
    return has(ATSPI_STATE_CHECKED);
}

QRect Node::extents() const
{
    const Iface<AtspiComponent> component(m_accessible ? atspi_accessible_get_component_iface(get()) : nullptr);
    if (!component) {
        return {};
    }
    glib::Error error;
    const glib::Memory<AtspiRect> rect(
        atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out()));
    if (error || !rect) {
        return {};
    }
    return QRect(rect->x, rect->y, rect->width, rect->height);
}

QStringList Node::actions() const
{
    QStringList names;
    const Iface<AtspiAction> action(m_accessible ? atspi_accessible_get_action_iface(get()) : nullptr);
    if (!action) {
        return names;
    }
    const int count = atspi_action_get_n_actions(action.get(), nullptr);
    for (int i = 0; i < count; ++i) {
        names << take(atspi_action_get_action_name(action.get(), i, nullptr));
    }
    return names;
}

bool Node::doAction(const QString& name) const
{
    const Iface<AtspiAction> action(m_accessible ? atspi_accessible_get_action_iface(get()) : nullptr);
    if (!action) {
        return false;
    }
    const int index = name.isEmpty() ? 0 : int(actions().indexOf(name));
    if (index < 0 || index >= atspi_action_get_n_actions(action.get(), nullptr)) {
        return false;
    }
    glib::Error error;
    return atspi_action_do_action(action.get(), index, error.out()) && !error;
}

QList<Node> Node::related(AtspiRelationType type) const
{
    QList<Node> nodes;
    if (!m_accessible) {
        return nodes;
    }
    const glib::Array relations(atspi_accessible_get_relation_set(get(), nullptr));
    if (!relations) {
        return nodes;
    }
    for (guint i = 0; i < relations->len; ++i) {
        AtspiRelation* relation = g_array_index(relations.get(), AtspiRelation*, i);
        if (atspi_relation_get_relation_type(relation) == type) {
            const int count = atspi_relation_get_n_targets(relation);
            for (int t = 0; t < count; ++t) {
                nodes << Node(Accessible(atspi_relation_get_target(relation, t)));
            }
        }
        g_object_unref(relation);
    }
    return nodes;
}

QStringList Node::labels() const
{
    QStringList names;
    for (const Node& label : related(ATSPI_RELATION_LABELLED_BY)) {
        names << label.name();
    }
    return names;
}

std::optional<QString> Node::text() const
{
    const Iface<AtspiText> text(m_accessible ? atspi_accessible_get_text_iface(get()) : nullptr);
    if (!text) {
        return std::nullopt;
    }
    return calls::textRange(text.get(), 0, -1);
}

bool Node::setText(const QString& value) const
{
    const Iface<AtspiEditableText> editable(m_accessible ? atspi_accessible_get_editable_text_iface(get()) : nullptr);
    if (!editable) {
        return false;
    }
    glib::Error error;
    return atspi_editable_text_set_text_contents(editable.get(), value.toUtf8().constData(), error.out()) && !error;
}

bool Node::grabFocus() const
{
    const Iface<AtspiComponent> component(m_accessible ? atspi_accessible_get_component_iface(get()) : nullptr);
    if (!component) {
        return false;
    }
    glib::Error error;
    return atspi_component_grab_focus(component.get(), error.out()) && !error;
}

std::optional<double> Node::value() const
{
    return readValue(get(), atspi_value_get_current_value);
}

std::optional<double> Node::maximumValue() const
{
    return readValue(get(), atspi_value_get_maximum_value);
}

bool Node::setValue(double newValue) const
{
    const Iface<AtspiValue> value(m_accessible ? atspi_accessible_get_value_iface(get()) : nullptr);
    if (!value) {
        return false;
    }
    glib::Error error;
    return atspi_value_set_current_value(value.get(), newValue, error.out()) && !error;
}

bool Node::selectChild(int index) const
{
    const Iface<AtspiSelection> selection(m_accessible ? atspi_accessible_get_selection_iface(get()) : nullptr);
    if (!selection) {
        return false;
    }
    glib::Error error;
    return atspi_selection_select_child(selection.get(), index, error.out()) && !error;
}

QList<Node> Node::selectedChildren() const
{
    QList<Node> nodes;
    const Iface<AtspiSelection> selection(m_accessible ? atspi_accessible_get_selection_iface(get()) : nullptr);
    if (!selection) {
        return nodes;
    }
    const int count = atspi_selection_get_n_selected_children(selection.get(), nullptr);
    for (int i = 0; i < count; ++i) {
        if (Node node { Accessible(atspi_selection_get_selected_child(selection.get(), i, nullptr)) }) {
            nodes << std::move(node);
        }
    }
    return nodes;
}

bool connect(int timeoutMs)
{
    if (!calls::connect()) {
        return false;
    }
    atspi_set_timeout(timeoutMs, timeoutMs);
    return true;
}

Node applicationOf(qint64 pid)
{
    Accessible app = calls::findApplication(qint32(pid));
    if (app) {
        // Nothing of this application is kept on this side: every answer is
        // read from the program.
        atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);
    }
    return Node(std::move(app));
}

Node waitForApplication(qint64 pid, int timeoutMs)
{
    Node app;
    waitUntil(
        [&] {
            app = applicationOf(pid);
            return bool(app);
        },
        timeoutMs);
    return app;
}

Node waitForWindow(const Node& application, const QString& name, int timeoutMs)
{
    Node window;
    waitUntil(
        [&] {
            for (const Node& child : application.children()) {
                const AtspiRole role = child.role();
                if ((role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG
                        || role == ATSPI_ROLE_FILLER)
                    && child.name() == name && child.isShowing()) {
                    window = child;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return window;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return test::waitUntil(condition, timeoutMs, 50);
}

} // namespace qelt::test::atspi

namespace qelt::test::atspi
{

Node editableTextHolding(qint64 pid, const QString& text)
{
    Node found;
    waitUntil(
        [&] {
            const Node app(calls::findApplication(qint32(pid)));
            if (app) {
                atspi_accessible_set_cache_mask(app.get(), AtspiCache(ATSPI_CACHE_DEFAULT & ~ATSPI_CACHE_CHILDREN));
            }
            const QList<Node> texts = app.findAll(
                [&](const Node& node) {
                    return node.has(ATSPI_STATE_EDITABLE) && node.text().value_or(QString()).contains(text);
                },
                false);
            found = texts.value(0);
            return bool(found);
        },
        90000);
    return found;
}

QRect characterBox(const Node& node, int offset)
{
    const Iface<AtspiText> text(node ? atspi_accessible_get_text_iface(node.get()) : nullptr);
    if (!text) {
        return {};
    }
    glib::Error error;
    const glib::Memory<AtspiRect> box(
        atspi_text_get_character_extents(text.get(), offset, ATSPI_COORD_TYPE_SCREEN, error.out()));
    return error || !box ? QRect() : QRect(box->x, box->y, box->width, box->height);
}

int characterCount(const Node& node)
{
    const Iface<AtspiText> text(node ? atspi_accessible_get_text_iface(node.get()) : nullptr);
    if (!text) {
        return -1;
    }
    glib::Error error;
    const int count = atspi_text_get_character_count(text.get(), error.out());
    return error ? -1 : count;
}

QString selectedText(const Node& node)
{
    const Iface<AtspiText> text(node ? atspi_accessible_get_text_iface(node.get()) : nullptr);
    if (!text) {
        return {};
    }
    glib::Error error;
    const glib::Memory<AtspiRange> range(atspi_text_get_selection(text.get(), 0, error.out()));
    if (error || !range || range->end_offset <= range->start_offset) {
        return {};
    }
    return calls::textRange(text.get(), range->start_offset, range->end_offset).value_or(QString());
}

bool select(const Node& node, int start, int end)
{
    const Iface<AtspiText> text(node ? atspi_accessible_get_text_iface(node.get()) : nullptr);
    if (!text) {
        return false;
    }
    glib::Error error;
    const bool selected = atspi_text_get_n_selections(text.get(), error.out()) > 0
        ? atspi_text_set_selection(text.get(), 0, start, end, error.out())
        : atspi_text_add_selection(text.get(), start, end, error.out());
    return selected && !error;
}

bool placeCaret(const Node& node, int offset)
{
    const Iface<AtspiText> text(node ? atspi_accessible_get_text_iface(node.get()) : nullptr);
    if (!text) {
        return false;
    }
    glib::Error error;
    const bool placed = atspi_text_set_caret_offset(text.get(), offset, error.out());
    return placed && !error;
}

} // namespace qelt::test::atspi
