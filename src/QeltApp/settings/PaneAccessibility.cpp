#include "QeltApp/settings/PaneAccessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <tuple>

namespace qelt::PaneKit
{

namespace
{

// Which of the kit's interfaces a widget gets, and the role of the plain one.
constexpr const char* kindProperty = "qeltAccessibleKind";
constexpr const char* roleProperty = "qeltAccessibleRole";
constexpr const char* headedListKind = "headedList";
constexpr const char* kitButtonKind = "kitButton";
constexpr const char* kitSwitchKind = "kitSwitch";
constexpr const char* rowControlsTreeKind = "rowControlsTree";
constexpr const char* kitPickerProperty = "qeltKitPicker";

// The kit's interfaces carry this mark, so that one made by Qt before the
// kit's property was set is told apart and replaced.
class KitInterface
{
public:
    virtual ~KitInterface() = default;
};

class RoleAccessible : public QAccessibleWidget, public KitInterface
{
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }
};

QString withoutMnemonic(QString text)
{
    // "&&" is a literal ampersand; a single one marks the mnemonic.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// An accessible part of a view that is no widget of its own (a row, the
// header): it lies in the view's window, has the view as its parent, takes no
// text from outside and has no children unless the part says otherwise.
template <class View> class ViewPart : public QAccessibleInterface
{
public:
    explicit ViewPart(View* view)
        : m_view(view)
    {
    }

    QObject* object() const override
    {
        return nullptr;
    }
    QWindow* window() const override
    {
        return m_view ? m_view->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        return nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override
    {
        return nullptr;
    }
    QAccessibleInterface* child(int) const override
    {
        return nullptr;
    }
    int childCount() const override
    {
        return 0;
    }
    int indexOfChild(const QAccessibleInterface*) const override
    {
        return -1;
    }
    void setText(QAccessible::Text, const QString&) override
    {
    }

protected:
    QPointer<View> m_view;
};

// A row of a headed list: a heading, or an entry that is selected as a click
// selects it.
class HeadedListRow : public ViewPart<QListWidget>, public QAccessibleActionInterface
{
public:
    HeadedListRow(QListWidget* list, int row)
        : ViewPart(list)
        , m_row(row)
    {
    }

    int row() const
    {
        return m_row;
    }
    QListWidget* list() const
    {
        return m_view;
    }

    bool isValid() const override
    {
        return item() != nullptr;
    }

    QString text(QAccessible::Text kind) const override
    {
        const QListWidgetItem* row = item();
        if (!row) {
            return {};
        }
        switch (kind) {
        case QAccessible::Name: {
            const QString name = row->data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? row->text() : name;
        }
        case QAccessible::Description: {
            const QString description = row->data(Qt::AccessibleDescriptionRole).toString();
            return description.isEmpty() ? row->toolTip() : description;
        }
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        const QListWidgetItem* row = item();
        if (!row) {
            return {};
        }
        const QRect area = m_view->visualItemRect(row);
        return QRect(m_view->viewport()->mapToGlobal(area.topLeft()), area.size());
    }

    QAccessible::Role role() const override
    {
        return isHeading() ? QAccessible::Heading : QAccessible::ListItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        const QListWidgetItem* row = item();
        if (!row) {
            state.invalid = true;
            return state;
        }
        const QRect area = m_view->visualItemRect(row);
        if (!m_view->isVisible() || !m_view->viewport()->rect().intersects(area)) {
            state.invisible = true;
            state.offscreen = true;
        }
        if (isHeading()) {
            state.readOnly = true;
            return state;
        }
        if (!(row->flags() & Qt::ItemIsEnabled) || !m_view->isEnabled()) {
            state.disabled = true;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = row->isSelected();
        state.focused = m_view->hasFocus() && m_view->currentItem() == row;
        state.active = m_view->currentItem() == row;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }

    QStringList actionNames() const override
    {
        const QListWidgetItem* row = item();
        if (!row || isHeading() || !(row->flags() & Qt::ItemIsEnabled) || !m_view->isEnabled()) {
            return {};
        }
        return { pressAction() };
    }
    void doAction(const QString& action) override
    {
        if (action == pressAction() && actionNames().contains(action)) {
            m_view->setCurrentRow(m_row, QItemSelectionModel::ClearAndSelect);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override
    {
        return {};
    }

private:
    QListWidgetItem* item() const
    {
        return m_view && m_row < m_view->count() ? m_view->item(m_row) : nullptr;
    }
    bool isHeading() const
    {
        const QListWidgetItem* row = item();
        return row && !(row->flags() & Qt::ItemIsSelectable);
    }

    int m_row;
};

class HeadedListAccessible : public QAccessibleWidget, public KitInterface
{
public:
    explicit HeadedListAccessible(QListWidget* list)
        : QAccessibleWidget(list, QAccessible::List)
    {
        const auto forget = [this] { forgetRows(); };
        QAbstractItemModel* model = list->model();
        m_connections = {
            QObject::connect(model, &QAbstractItemModel::rowsInserted, forget),
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, forget),
            QObject::connect(model, &QAbstractItemModel::rowsMoved, forget),
            QObject::connect(model, &QAbstractItemModel::modelReset, forget),
            QObject::connect(model, &QAbstractItemModel::layoutChanged, forget),
        };
    }
    ~HeadedListAccessible() override
    {
        for (const QMetaObject::Connection& connection : m_connections) {
            QObject::disconnect(connection);
        }
        forgetRows();
    }

    QListWidget* list() const
    {
        return static_cast<QListWidget*>(object());
    }

    int childCount() const override
    {
        return list()->count();
    }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= list()->count()) {
            return nullptr;
        }
        if (const QAccessible::Id id = m_rows.value(index)) {
            if (QAccessibleInterface* row = QAccessible::accessibleInterface(id)) {
                return row;
            }
        }
        auto* row = new HeadedListRow(list(), index);
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* row = dynamic_cast<const HeadedListRow*>(child);
        return row && row->list() == list() && row->row() < list()->count() ? row->row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint inside = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const QListWidgetItem* item = list()->itemAt(inside);
        return item ? child(list()->row(item)) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        return list()->hasFocus() && list()->currentRow() >= 0 ? child(list()->currentRow()) : nullptr;
    }

private:
    void forgetRows()
    {
        for (const QAccessible::Id id : std::as_const(m_rows)) {
            QAccessible::deleteAccessibleInterface(id);
        }
        m_rows.clear();
    }

    mutable QHash<int, QAccessible::Id> m_rows;
    QList<QMetaObject::Connection> m_connections;
};

// A tool button named by its accessible name, its text or its tooltip; with a
// menu, pressing it opens the menu, which is its child while open.
class KitButtonAccessible : public QAccessibleWidget, public KitInterface
{
public:
    explicit KitButtonAccessible(QToolButton* button)
        : QAccessibleWidget(button, QAccessible::PushButton)
    {
    }

    QToolButton* button() const
    {
        return static_cast<QToolButton*>(object());
    }

    QAccessible::Role role() const override
    {
        return button()->menu() ? QAccessible::ButtonMenu : QAccessible::PushButton;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) {
            QString name = widget()->accessibleName();
            if (name.isEmpty()) {
                name = withoutMnemonic(button()->text());
            }
            return name.isEmpty() ? button()->toolTip() : name;
        }
        if (kind == QAccessible::Description) {
            const QString description = widget()->accessibleDescription();
            if (!description.isEmpty() || button()->toolTip() == text(QAccessible::Name)) {
                return description;
            }
            return button()->toolTip();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        if (button()->isCheckable()) {
            state.checkable = true;
            state.checked = button()->isChecked();
        }
        if (const QMenu* menu = button()->menu()) {
            state.hasPopup = true;
            state.expandable = true;
            state.expanded = menu->isVisible();
            state.collapsed = !menu->isVisible();
        }
        return state;
    }

    int childCount() const override
    {
        return openMenu() ? 1 : 0;
    }
    QAccessibleInterface* child(int index) const override
    {
        QMenu* menu = openMenu();
        return index == 0 && menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QMenu* menu = openMenu();
        return menu && child && child->object() == menu ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QMenu* menu = openMenu();
        return menu && menu->geometry().contains(x, y) ? QAccessible::queryAccessibleInterface(menu) : nullptr;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled()) {
            names << pressAction();
            if (button()->menu()) {
                names << showMenuAction();
            }
        }
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (!widget()->isEnabled()) {
            return;
        }
        if (action == pressAction() || (action == showMenuAction() && button()->menu())) {
            // After the caller has its answer: an open menu runs an event loop
            // of its own, and the caller must not wait for it to close.
            QMetaObject::invokeMethod(
                button(),
                [button = QPointer<QToolButton>(button())] {
                    if (!button || !button->isEnabled()) {
                        return;
                    }
                    if (button->menu()) {
                        button->showMenu();
                    } else {
                        button->click();
                    }
                },
                Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QMenu* openMenu() const
    {
        QMenu* menu = button()->menu();
        return menu && menu->isVisible() ? menu : nullptr;
    }
};

// Clicks a checkable control after the caller has its answer: what the pane
// does on the click may open a dialog, whose event loop must not hold up the
// caller (a screen reader waiting on the accessibility bus).
void clickLater(QAbstractButton* button)
{
    QMetaObject::invokeMethod(
        button,
        [button = QPointer<QAbstractButton>(button)] {
            if (button && button->isEnabled()) {
                button->click();
            }
        },
        Qt::QueuedConnection);
}

// Enter switches a checkable control as Space does: by a click.
class EnterClicks : public QObject
{
public:
    static EnterClicks* instance()
    {
        static auto* filter = new EnterClicks;
        return filter;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || modifiers != Qt::NoModifier || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)) {
            return false;
        }
        if (!key->isAutoRepeat() && button->isEnabled() && button->isCheckable()) {
            button->click();
        }
        return true;
    }
};

class RowControlsTreeAccessible;
QAccessibleInterface* rowHolding(const QWidget* control);

// A checkable control whose every action is a click.
class KitSwitchAccessible : public QAccessibleWidget, public KitInterface
{
public:
    explicit KitSwitchAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::CheckBox)
    {
    }

    QAbstractButton* button() const
    {
        return static_cast<QAbstractButton*>(object());
    }

    QAccessible::Role role() const override
    {
        const QButtonGroup* group = button()->group();
        return button()->autoExclusive() || (group && group->exclusive()) ? QAccessible::RadioButton
                                                                          : QAccessible::CheckBox;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) {
            QString name = widget()->accessibleName();
            if (name.isEmpty()) {
                name = withoutMnemonic(button()->text());
            }
            return name.isEmpty() ? button()->toolTip() : name;
        }
        if (kind == QAccessible::Description) {
            const QString description = widget()->accessibleDescription();
            if (!description.isEmpty() || button()->toolTip() == text(QAccessible::Name)) {
                return description;
            }
            return button()->toolTip();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        return state;
    }

    // Inside a row of a tree of row controls, the row is its parent.
    QAccessibleInterface* parent() const override
    {
        if (QAccessibleInterface* row = rowHolding(widget())) {
            return row;
        }
        return QAccessibleWidget::parent();
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled()) {
            names << toggleAction() << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == toggleAction() || action == pressAction()) {
            if (widget()->isEnabled()) {
                clickLater(button());
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString&) const override
    {
        return {};
    }
};

// The tree's hidden header: Qt's tree views number the children of their
// focus and selection events with the header first, shown or not, so the
// rows are counted after it.
class TreeHeaderPlace : public ViewPart<QTreeWidget>
{
public:
    explicit TreeHeaderPlace(QTreeWidget* tree)
        : ViewPart(tree)
    {
    }

    bool isValid() const override
    {
        return m_view != nullptr;
    }
    QString text(QAccessible::Text) const override
    {
        return {};
    }
    QRect rect() const override
    {
        return {};
    }
    QAccessible::Role role() const override
    {
        return QAccessible::ColumnHeader;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = true;
        state.offscreen = true;
        return state;
    }
};

// A row of a tree of row controls: selected as a click selects it, with the
// focusable controls of its row widget as its children.
class ControlRow : public ViewPart<QTreeWidget>, public QAccessibleActionInterface
{
public:
    ControlRow(QTreeWidget* tree, const QModelIndex& index)
        : ViewPart(tree)
        , m_index(index)
    {
    }

    QTreeWidget* tree() const
    {
        return m_view;
    }
    QModelIndex index() const
    {
        return m_index;
    }
    QTreeWidgetItem* item() const
    {
        return m_view && m_index.isValid() ? m_view->itemFromIndex(m_index) : nullptr;
    }
    QWidget* rowWidget() const
    {
        QTreeWidgetItem* row = item();
        return row ? m_view->itemWidget(row, 0) : nullptr;
    }
    QList<QWidget*> controls() const
    {
        QList<QWidget*> found;
        if (QWidget* widget = rowWidget()) {
            for (QWidget* child : widget->findChildren<QWidget*>()) {
                if ((child->focusPolicy() & Qt::TabFocus) && !child->isHidden()) {
                    found << child;
                }
            }
        }
        return found;
    }

    bool isValid() const override
    {
        return item() != nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        for (QWidget* control : controls()) {
            if (control->hasFocus()) {
                return QAccessible::queryAccessibleInterface(control);
            }
        }
        return nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (QWidget* control : controls()) {
            if (QRect(control->mapToGlobal(QPoint(0, 0)), control->size()).contains(x, y)) {
                return QAccessible::queryAccessibleInterface(control);
            }
        }
        return nullptr;
    }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> all = controls();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all[index]) : nullptr;
    }
    int childCount() const override
    {
        return int(controls().size());
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType()) {
            return -1;
        }
        return int(controls().indexOf(static_cast<QWidget*>(child->object())));
    }

    QString text(QAccessible::Text kind) const override
    {
        const QTreeWidgetItem* row = item();
        if (!row) {
            return {};
        }
        switch (kind) {
        case QAccessible::Name: {
            const QString name = row->data(0, Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? row->text(0) : name;
        }
        case QAccessible::Description:
            return row->data(0, Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        if (!isValid()) {
            return {};
        }
        const QRect area = m_view->visualRect(m_index);
        return QRect(m_view->viewport()->mapToGlobal(area.topLeft()), area.size());
    }

    QAccessible::Role role() const override
    {
        return QAccessible::TreeItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        const QTreeWidgetItem* row = item();
        if (!row) {
            state.invalid = true;
            return state;
        }
        const QRect area = m_view->visualRect(m_index);
        if (!m_view->isVisible() || !m_view->viewport()->rect().intersects(area)) {
            state.invisible = true;
            state.offscreen = true;
        }
        if (!(row->flags() & Qt::ItemIsEnabled) || !m_view->isEnabled()) {
            state.disabled = true;
        }
        if (row->flags() & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
        }
        state.selected = row->isSelected();
        state.focused = m_view->hasFocus() && m_view->currentItem() == row;
        state.active = m_view->currentItem() == row;
        if (row->childCount() > 0) {
            state.expandable = true;
            state.expanded = row->isExpanded();
            state.collapsed = !row->isExpanded();
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }

    QStringList actionNames() const override
    {
        const QTreeWidgetItem* row = item();
        if (!row || !(row->flags() & Qt::ItemIsEnabled) || !(row->flags() & Qt::ItemIsSelectable)
            || !m_view->isEnabled()) {
            return {};
        }
        return { pressAction() };
    }
    void doAction(const QString& action) override
    {
        if (action == pressAction() && actionNames().contains(action)) {
            m_view->setCurrentItem(item(), 0, QItemSelectionModel::ClearAndSelect);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override
    {
        return {};
    }

private:
    QPersistentModelIndex m_index;
};

class RowControlsTreeAccessible : public QAccessibleWidget, public KitInterface
{
public:
    explicit RowControlsTreeAccessible(QTreeWidget* tree)
        : QAccessibleWidget(tree, QAccessible::Tree)
    {
    }
    ~RowControlsTreeAccessible() override
    {
        for (const auto& [index, id] : std::as_const(m_rows)) {
            QAccessible::deleteAccessibleInterface(id);
        }
        if (m_header) {
            QAccessible::deleteAccessibleInterface(m_header);
        }
    }

    QTreeWidget* tree() const
    {
        return static_cast<QTreeWidget*>(object());
    }

    // The rows in the order the tree shows them: an expanded row's rows
    // follow it.
    QList<QModelIndex> shownRows() const
    {
        QList<QModelIndex> rows;
        QModelIndex index = tree()->model()->index(0, 0, tree()->rootIndex());
        while (index.isValid()) {
            rows << index;
            index = tree()->indexBelow(index);
        }
        return rows;
    }

    ControlRow* rowFor(const QModelIndex& index) const
    {
        // Rows whose item went are forgotten; the others keep their interface.
        for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
            if (!m_rows[i].first.isValid()) {
                QAccessible::deleteAccessibleInterface(m_rows[i].second);
                m_rows.removeAt(i);
            }
        }
        for (const auto& [known, id] : std::as_const(m_rows)) {
            if (known == index) {
                if (auto* row = static_cast<ControlRow*>(QAccessible::accessibleInterface(id))) {
                    return row;
                }
            }
        }
        auto* row = new ControlRow(tree(), index);
        m_rows.append({ QPersistentModelIndex(index), QAccessible::registerAccessibleInterface(row) });
        return row;
    }

    QAccessibleInterface* rowHolding(const QWidget* rowWidget) const
    {
        // Over the items themselves, not the laid-out rows: asked while the
        // tree is emptied, it must not lay the tree out.
        for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
            if (tree()->itemWidget(*it, 0) == rowWidget) {
                return rowFor(tree()->indexFromItem(*it, 0));
            }
        }
        return nullptr;
    }

    int childCount() const override
    {
        return int(shownRows().size()) + 1;
    }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0) {
            if (QAccessibleInterface* header = QAccessible::accessibleInterface(m_header)) {
                return header;
            }
            auto* header = new TreeHeaderPlace(tree());
            m_header = QAccessible::registerAccessibleInterface(header);
            return header;
        }
        const QList<QModelIndex> rows = shownRows();
        return index > 0 && index <= rows.size() ? rowFor(rows[index - 1]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (const auto* header = dynamic_cast<const TreeHeaderPlace*>(child)) {
            return header->parent() == this ? 0 : -1;
        }
        const auto* row = dynamic_cast<const ControlRow*>(child);
        if (!row || row->tree() != tree()) {
            return -1;
        }
        const qsizetype at = shownRows().indexOf(row->index());
        return at < 0 ? -1 : int(at) + 1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QModelIndex index = tree()->indexAt(tree()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? rowFor(index.siblingAtColumn(0)) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = tree()->currentIndex();
        if (!current.isValid()) {
            return nullptr;
        }
        ControlRow* row = rowFor(current.siblingAtColumn(0));
        if (QAccessibleInterface* control = row->focusChild()) {
            return control;
        }
        return tree()->hasFocus() ? row : nullptr;
    }

private:
    mutable QList<std::pair<QPersistentModelIndex, QAccessible::Id>> m_rows;
    mutable QAccessible::Id m_header = 0;
};

// The row of a tree of row controls that `control` sits in, if any.
QAccessibleInterface* rowHolding(const QWidget* control)
{
    for (const QWidget* at = control; at && !at->isWindow(); at = at->parentWidget()) {
        const QWidget* viewport = at->parentWidget();
        auto* tree = viewport ? qobject_cast<QTreeWidget*>(viewport->parentWidget()) : nullptr;
        if (tree && tree->viewport() == viewport
            && tree->property(kindProperty).toString() == QLatin1String(rowControlsTreeKind)) {
            auto* accessible = dynamic_cast<RowControlsTreeAccessible*>(QAccessible::queryAccessibleInterface(tree));
            return accessible ? accessible->rowHolding(at) : nullptr;
        }
    }
    return nullptr;
}

QAccessibleInterface* kitFactory(const QString& key, QObject* object)
{
    // Asked once per class of the object's hierarchy, most derived first:
    // answer on the first question only.
    if (!object || !object->isWidgetType() || key != QLatin1String(object->metaObject()->className())) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    const QString kind = widget->property(kindProperty).toString();
    if (kind == QLatin1String(headedListKind)) {
        if (auto* list = qobject_cast<QListWidget*>(widget)) {
            return new HeadedListAccessible(list);
        }
    }
    if (kind == QLatin1String(kitButtonKind)) {
        if (auto* button = qobject_cast<QToolButton*>(widget)) {
            return new KitButtonAccessible(button);
        }
    }
    if (kind == QLatin1String(kitSwitchKind)) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            return new KitSwitchAccessible(button);
        }
    }
    if (kind == QLatin1String(rowControlsTreeKind)) {
        if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
            return new RowControlsTreeAccessible(tree);
        }
    }
    const QVariant role = widget->property(roleProperty);
    if (role.isValid()) {
        return new RoleAccessible(widget, QAccessible::Role(role.toInt()));
    }
    return nullptr;
}

// Installs the kit's factory (once) and replaces an interface Qt made for the
// widget before it was marked.
void useKitInterface(QWidget* widget)
{
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    Q_UNUSED(installed);
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget);
    if (existing && !dynamic_cast<KitInterface*>(existing)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
}

void appendLayout(QLayout* layout, QList<QWidget*>& widgets);

void appendItem(QLayoutItem* item, QList<QWidget*>& widgets)
{
    if (!item) {
        return;
    }
    if (QWidget* widget = item->widget()) {
        widgets << widget;
    } else if (QLayout* inner = item->layout()) {
        appendLayout(inner, widgets);
    }
}

void appendLayout(QLayout* layout, QList<QWidget*>& widgets)
{
    // A grid's (and a form's) items come in the order they were added: read
    // them row by row instead.
    QList<std::tuple<int, int, int>> cells;
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            cells.append({ row, column, i });
        }
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int i = 0; i < form->count(); ++i) {
            int row = 0;
            QFormLayout::ItemRole role = QFormLayout::LabelRole;
            form->getItemPosition(i, &row, &role);
            cells.append({ row, int(role), i });
        }
    }
    if (!cells.isEmpty()) {
        std::sort(cells.begin(), cells.end());
        for (const auto& [row, column, index] : cells) {
            appendItem(layout->itemAt(index), widgets);
        }
        return;
    }
    const auto* box = qobject_cast<QBoxLayout*>(layout);
    const bool reversed
        = box && (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop);
    const int count = layout->count();
    for (int i = 0; i < count; ++i) {
        appendItem(layout->itemAt(reversed ? count - 1 - i : i), widgets);
    }
}

// The child widgets of `widget` in reading order: those its layout (or
// splitter) places, in that order, then the others in the order of the
// children (raising a widget moves it to the end).
QList<QWidget*> readingOrder(QWidget* widget)
{
    QList<QWidget*> ordered;
    if (QLayout* layout = widget->layout()) {
        appendLayout(layout, ordered);
    } else if (const auto* split = qobject_cast<const QSplitter*>(widget)) {
        for (int i = 0; i < split->count(); ++i) {
            ordered << split->widget(i);
        }
    }
    QSet<QWidget*> placed(ordered.begin(), ordered.end());
    ordered.erase(std::remove_if(ordered.begin(), ordered.end(),
                      [widget](const QWidget* child) { return child->parentWidget() != widget; }),
        ordered.end());
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !placed.contains(child)) {
            ordered << child;
        }
    }
    return ordered;
}

bool isTabStop(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled() && !widget->focusProxy();
}

void collectStops(QWidget* widget, QList<QWidget*>& stops)
{
    for (QWidget* child : readingOrder(widget)) {
        if (child->isWindow() || child->isHidden()) {
            continue;
        }
        if (isTabStop(child)) {
            stops << child;
        }
        collectStops(child, stops);
    }
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role)
{
    widget->setProperty(roleProperty, int(role));
    useKitInterface(widget);
}

void setHeadedList(QListWidget* list)
{
    list->setProperty(kindProperty, QString::fromLatin1(headedListKind));
    useKitInterface(list);
}

void useKitAccessibility(QToolButton* button)
{
    button->setProperty(kindProperty, QString::fromLatin1(kitButtonKind));
    useKitInterface(button);
}

void useKitSwitch(QAbstractButton* button)
{
    if (button->property(kindProperty).toString() == QLatin1String(kitSwitchKind)) {
        return;
    }
    button->setProperty(kindProperty, QString::fromLatin1(kitSwitchKind));
    button->installEventFilter(EnterClicks::instance());
    useKitInterface(button);
}

void useKitSwitches(QWidget* root)
{
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        // A button of the kit's own (one that opens a menu) keeps its interface.
        if (button->isCheckable() && button->property(kindProperty).toString() != QLatin1String(kitButtonKind)) {
            useKitSwitch(button);
        }
    }
}

void useKitPicker(QComboBox* picker)
{
    if (picker->property(kitPickerProperty).toBool() || !picker->view() || !picker->view()->selectionModel()) {
        return;
    }
    picker->setProperty(kitPickerProperty, true);
    QAbstractItemView* list = picker->view();
    // An item's accessible action, and the list's accessible selection, select
    // the item without moving the list's current item; the keys and the pointer
    // in the open list move both, and a click or Enter then chooses.
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, picker, [picker, list] {
        const QModelIndexList selected = list->selectionModel()->selectedIndexes();
        if (selected.size() != 1) {
            return;
        }
        const int row = selected.first().row();
        if (row == picker->currentIndex() || row == list->currentIndex().row()) {
            return;
        }
        picker->setCurrentIndex(row);
        picker->hidePopup();
        Q_EMIT picker->activated(row);
        Q_EMIT picker->textActivated(picker->itemText(row));
    });
}

void useKitPickers(QWidget* root)
{
    for (QComboBox* picker : root->findChildren<QComboBox*>()) {
        useKitPicker(picker);
    }
}

void setTreeWithRowControls(QTreeWidget* tree)
{
    tree->setProperty(kindProperty, QString::fromLatin1(rowControlsTreeKind));
    useKitInterface(tree);
}

void attachMenu(QToolButton* button, QMenu* menu)
{
    useKitAccessibility(button);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    // A menu item pressed through its accessible action is triggered without
    // the menu closing itself.
    QObject::connect(menu, &QMenu::triggered, menu, [menu] { menu->hide(); });
    // The button's state and children change as the menu opens and closes.
    const auto announce = [button] {
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
        QAccessibleEvent reorder(button, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    };
    QObject::connect(menu, &QMenu::aboutToShow, button, announce);
    QObject::connect(menu, &QMenu::aboutToHide, button, announce);
}

QList<QWidget*> tabStops(QWidget* root)
{
    QList<QWidget*> stops;
    if (root) {
        collectStops(root, stops);
    }
    return stops;
}

bool moveFocus(QWidget* root, bool next)
{
    const QList<QWidget*> stops = tabStops(root);
    if (stops.isEmpty()) {
        return false;
    }
    qsizetype index = -1;
    for (QWidget* widget = QApplication::focusWidget(); widget && widget != root && index < 0;
         widget = widget->parentWidget()) {
        index = stops.indexOf(widget);
    }
    const qsizetype count = stops.size();
    const qsizetype target = index < 0 ? (next ? 0 : count - 1) : (index + (next ? 1 : count - 1)) % count;
    QWidget* stop = stops[target];
    stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget* ancestor = stop->parentWidget(); ancestor && ancestor != root; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(ancestor)) {
            area->ensureWidgetVisible(stop);
        }
        // A control on a row of a tree (a row's switch): the row scrolls into view.
        QWidget* viewport = ancestor->parentWidget();
        auto* tree = viewport ? qobject_cast<QTreeWidget*>(viewport->parentWidget()) : nullptr;
        if (tree && tree->viewport() == viewport) {
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                if (tree->itemWidget(*it, 0) == ancestor) {
                    tree->scrollToItem(*it);
                    break;
                }
            }
        }
    }
    return true;
}

void quietScrollAreas(QWidget* root)
{
    if (auto* area = qobject_cast<QScrollArea*>(root)) {
        area->setFocusPolicy(Qt::NoFocus);
    }
    for (QScrollArea* area : root->findChildren<QScrollArea*>()) {
        area->setFocusPolicy(Qt::NoFocus);
    }
}

} // namespace qelt::PaneKit
