#include "QeltApp/settings/ActionsPane.h"

#include "QeltApp/settings/ActionEditorState.h"
#include "QeltApp/settings/ActionEditors.h"
#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsModel.h"
#include "QeltApp/settings/SettingsPaneFactory.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltApp/settings/SettingsSymbols.h"
#include "QeltApp/settings/SwitchSettings.h"
#include "QeltCore/Strings.h"
#include "QeltCore/UserDefaults.h"
#include "QeltCore/actions/ActionCatalog.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qelt
{

namespace
{

const QString hoverHintKey = QStringLiteral("qelt.overlay.hoverHint");

// Where the element at `from` ends up when moved before the element at `to`.
template <typename T> bool moveElement(QList<T>& list, int from, int to)
{
    if (from < 0 || from >= list.size() || to < 0 || to > list.size()) {
        return false;
    }
    const int destination = to > from ? to - 1 : to;
    if (destination == from) {
        return false;
    }
    // Taken out and put back rather than rotated in place: GCC 12 cannot
    // follow a rotation of elements that hold a variant and warns falsely.
    T element = list.takeAt(from);
    list.insert(destination, std::move(element));
    return true;
}

// The badge "内置" on a capsule of the quaternary colour.
class Badge : public QLabel
{
public:
    Badge(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {
        setFont(SettingsStyle::caption2Font());
        setContentsMargins(5, 1, 5, 1);
        // The text colour itself: the secondary grey on the badge's own fill
        // over a selected row's tint reads below 4.5:1.
        SettingsStyle::followPalette(
            this, [this] { SettingsStyle::setTextColor(this, parentWidget()->palette().color(QPalette::WindowText)); });
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.end();
        QLabel::paintEvent(event);
    }
};

// A row's symbol and title in the colours of on or off.
void shadeRow(QWidget* row, const QString& symbol, bool enabled)
{
    row->setProperty("symbolName", symbol);
    auto* mark = row->findChild<QLabel*>(QStringLiteral("rowSymbol"));
    const QColor symbolColour
        = enabled ? row->palette().color(QPalette::WindowText) : SettingsStyle::tertiaryColor(row);
    mark->setPixmap(
        SettingsSymbols::icon(SettingsSymbols::has(symbol) ? symbol : ActionIcon::fallbackSymbol, symbolColour, 16)
            .pixmap(QSize(16, 16), row->devicePixelRatioF()));
    mark->setProperty("symbolColour", symbolColour);
    SettingsStyle::setTextColor(row->findChild<QLabel*>(QStringLiteral("rowTitle")),
        enabled ? row->palette().color(QPalette::WindowText) : SettingsStyle::secondaryColor(row));
}

// A row's symbol, title and switch as on or off.
void showEnabled(QWidget* row, const QString& symbol, bool enabled)
{
    shadeRow(row, symbol, enabled);
    auto* toggle = row->findChild<ToggleSwitch*>(QStringLiteral("showSwitch"));
    const QSignalBlocker block(toggle);
    toggle->setChecked(enabled);
}

QWidget* treeRow(
    const QString& symbol, const QString& title, bool enabled, bool builtin, ToggleSwitch** toggle, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setAutoFillBackground(false);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 8, 2);
    line->setSpacing(10);
    auto* mark = new QLabel(row);
    mark->setObjectName(QStringLiteral("rowSymbol"));
    mark->setFixedWidth(20);
    mark->setAlignment(Qt::AlignCenter);
    line->addWidget(mark);
    auto* name = new QLabel(title, row);
    name->setObjectName(QStringLiteral("rowTitle"));
    name->setTextFormat(Qt::PlainText);
    line->addWidget(name);
    if (builtin) {
        auto* badge = new Badge(TrApp::tr("内置"), row);
        badge->setObjectName(QStringLiteral("builtinBadge"));
        line->addWidget(badge);
    }
    line->addStretch(1);
    // Heard as what it switches: "显示 翻译".
    *toggle = new ToggleSwitch(TrApp::tr("显示 %1", "the switch that shows an action in the capsule").arg(title), row);
    (*toggle)->setObjectName(QStringLiteral("showSwitch"));
    (*toggle)->setFixedSize(26, 15);
    line->addWidget(*toggle);
    showEnabled(row, symbol, enabled);
    SettingsStyle::followPalette(
        row, [row, shown = *toggle] { shadeRow(row, row->property("symbolName").toString(), shown->isChecked()); });
    return row;
}

// Nothing selected: what the editor area offers instead.
QWidget* editorPlaceholder(QWidget* parent)
{
    auto* placeholder = new QWidget(parent);
    placeholder->setObjectName(QStringLiteral("editorPlaceholder"));
    auto* column = new QVBoxLayout(placeholder);
    column->addStretch(1);
    auto* symbol = new QLabel(placeholder);
    SettingsStyle::followSymbol(symbol, QStringLiteral("square.grid.2x2"), 28,
        [placeholder] { return SettingsStyle::secondaryColor(placeholder); });
    symbol->setAlignment(Qt::AlignHCenter);
    column->addWidget(symbol);
    auto* title = new QLabel(TrApp::tr("选一个动作来编辑"), placeholder);
    QFont font = SettingsStyle::bodyFont();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* description
        = SettingsStyle::captionLabel(TrApp::tr("或者按 ＋ 新建一个：填个名字、写段提示词，它就会出现在划词浮层上"),
            QStringLiteral("secondary"), true, placeholder);
    description->setAlignment(Qt::AlignHCenter);
    column->addWidget(description);
    column->addStretch(2);
    return placeholder;
}

} // namespace

// ---------------------------------------------------------------------------
// State

ActionsPaneState::ActionsPaneState(
    SettingsContext context, UserDefaults& defaults, QList<ServiceInstance> instances, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_defaults(&defaults)
    , m_instances(std::move(instances))
    , m_actions(m_context.actions)
    , m_profiles(m_context.rewriteProfiles)
    , m_showsHoverHint(HoverHintSetting::isEnabled(defaults))
{
    if (!m_actions.isEmpty()) {
        m_selection = TreeRow::action(m_actions.first().id);
    }
    // As when the pane comes on screen: repair, then the drafts.
    if (!isValid(m_selection)) {
        m_selection = fallbackSelection();
    }
    setDrafts();
}

std::optional<int> ActionsPaneState::selectedIndex() const
{
    if (!m_selection || !m_selection->isAction()) {
        return std::nullopt;
    }
    const QUuid id = std::get<QUuid>(m_selection->value);
    for (int i = 0; i < m_actions.size(); ++i) {
        if (m_actions[i].id == id) {
            return i;
        }
    }
    return m_actions.isEmpty() ? std::nullopt : std::optional(0);
}

std::optional<ActionDefinition> ActionsPaneState::selected() const
{
    const auto index = selectedIndex();
    return index ? std::optional(m_actions[*index]) : std::nullopt;
}

std::optional<int> ActionsPaneState::selectedProfileIndex() const
{
    if (!m_selection || m_selection->isAction()) {
        return std::nullopt;
    }
    const QString id = std::get<QString>(m_selection->value);
    for (int i = 0; i < m_profiles.size(); ++i) {
        if (m_profiles[i].id == id) {
            return i;
        }
    }
    return std::nullopt;
}

bool ActionsPaneState::isValid(const std::optional<TreeRow>& row) const
{
    if (!row) {
        return false;
    }
    if (row->isAction()) {
        const QUuid id = std::get<QUuid>(row->value);
        return std::any_of(m_actions.begin(), m_actions.end(), [&](const ActionDefinition& a) { return a.id == id; });
    }
    const QString id = std::get<QString>(row->value);
    return std::any_of(m_profiles.begin(), m_profiles.end(), [&](const RewriteProfile& p) { return p.id == id; });
}

std::optional<ActionsPaneState::TreeRow> ActionsPaneState::fallbackSelection() const
{
    return m_actions.isEmpty() ? std::nullopt : std::optional(TreeRow::action(m_actions.first().id));
}

std::optional<ActionsPaneState::TreeRow> ActionsPaneState::treeSelection() const
{
    return isValid(m_selection) ? m_selection : fallbackSelection();
}

void ActionsPaneState::select(const std::optional<TreeRow>& row)
{
    const std::optional<TreeRow> next = isValid(row) ? row : fallbackSelection();
    if (next == m_selection) {
        return;
    }
    m_selection = next;
    setDrafts();
    trialOutput.reset();
    trialError.reset();
    iconError.reset();
    Q_EMIT selectionChanged();
}

void ActionsPaneState::setDrafts()
{
    const auto action = selected();
    symbolDraft = action ? action->icon.symbolName() : QString();
    const auto profile = selectedProfileIndex();
    profileSymbolDraft = profile ? m_profiles[*profile].icon.symbolName() : QString();
}

void ActionsPaneState::repairSelection()
{
    if (!isValid(m_selection)) {
        select(fallbackSelection());
    }
}

void ActionsPaneState::setActions(const QList<ActionDefinition>& actions)
{
    if (actions == m_actions) {
        return;
    }
    m_actions = actions;
    repairSelection();
    Q_EMIT actionsChanged();
    if (m_context.onActionsChanged) {
        m_context.onActionsChanged(m_actions);
    }
}

void ActionsPaneState::setProfiles(const QList<RewriteProfile>& profiles)
{
    if (profiles == m_profiles) {
        return;
    }
    m_profiles = profiles;
    repairSelection();
    Q_EMIT profilesChanged();
    if (m_context.onRewriteProfilesChanged) {
        m_context.onRewriteProfilesChanged(m_profiles);
    }
}

void ActionsPaneState::updateAction(int index, const std::function<void(ActionDefinition&)>& change)
{
    if (index < 0 || index >= m_actions.size()) {
        return;
    }
    QList<ActionDefinition> next = m_actions;
    change(next[index]);
    setActions(next);
}

void ActionsPaneState::updateProfile(int index, const std::function<void(RewriteProfile&)>& change)
{
    if (index < 0 || index >= m_profiles.size()) {
        return;
    }
    QList<RewriteProfile> next = m_profiles;
    change(next[index]);
    setProfiles(next);
}

void ActionsPaneState::moveAction(int from, int to)
{
    QList<ActionDefinition> next = m_actions;
    if (moveElement(next, from, to)) {
        setActions(next);
    }
}

void ActionsPaneState::moveProfile(int from, int to)
{
    QList<RewriteProfile> next = m_profiles;
    if (moveElement(next, from, to)) {
        setProfiles(next);
    }
}

bool ActionsPaneState::canAdd() const
{
    return m_actions.size() < ActionCatalog::maxCount;
}

QString ActionsPaneState::addHelp() const
{
    return canAdd() ? TrApp::tr("新建动作") : TrApp::tr("最多 %1 个动作").arg(ActionCatalog::maxCount);
}

void ActionsPaneState::addAction()
{
    if (!canAdd()) {
        return;
    }
    ActionDefinition action;
    action.id = QUuid::createUuid();
    action.title = TrApp::tr("新动作");
    action.icon = ActionIcon::symbol(QStringLiteral("sparkles"));
    action.kind = ActionDefinition::Kind::prompt(PromptSpec { QString(), std::nullopt });
    action.serviceID = std::nullopt;
    action.isEnabled = true;
    action.hint = std::nullopt;
    QList<ActionDefinition> next = m_actions;
    next.append(action);
    // Selected before the report, so that whoever hears of the new list sees
    // the new action selected.
    m_actions = next;
    select(TreeRow::action(action.id));
    symbolDraft = QStringLiteral("sparkles");
    Q_EMIT actionsChanged();
    if (m_context.onActionsChanged) {
        m_context.onActionsChanged(m_actions);
    }
}

bool ActionsPaneState::canDeleteSelected() const
{
    const auto action = selected();
    return action && action->promptSpec().has_value();
}

QString ActionsPaneState::deleteHelp() const
{
    const auto action = selected();
    if (!action) {
        return TrApp::tr("先选中一个动作");
    }
    if (action->promptSpec()) {
        return TrApp::tr("删除选中的动作");
    }
    return TrApp::tr("内置动作不能删除，可以关掉「显示」把它从浮层上收起");
}

void ActionsPaneState::deleteSelected()
{
    const auto index = selectedIndex();
    if (!index || !m_actions[*index].promptSpec()) {
        return;
    }
    QList<ActionDefinition> next = m_actions;
    next.removeAt(*index);
    m_actions = next;
    select(fallbackSelection());
    Q_EMIT actionsChanged();
    if (m_context.onActionsChanged) {
        m_context.onActionsChanged(m_actions);
    }
}

std::optional<QString> ActionsPaneState::overflowNote() const
{
    const auto enabled = ActionList::enabled(m_actions).size();
    if (enabled < 6) {
        return std::nullopt;
    }
    return TrApp::tr("已显示 %1 个，浮层会变得比较宽 —— 建议只留 2–3 个常用的").arg(enabled);
}

void ActionsPaneState::setShowsHoverHint(bool on)
{
    if (on == m_showsHoverHint) {
        return;
    }
    m_showsHoverHint = on;
    m_defaults->setBool(hoverHintKey, on);
    if (m_context.onHoverHintChanged) {
        m_context.onHoverHintChanged(on);
    }
}

QString ActionsPaneState::hintNote(int) const
{
    return m_showsHoverHint ? TrApp::tr("鼠标停在这个图标上时显示：名字 —— 提示")
                            : TrApp::tr("悬停提示已关闭，填了也不会显示");
}

QList<ServiceInstance> ActionsPaneState::pickableInstances(int) const
{
    QList<ServiceInstance> pickable;
    for (const ServiceInstance& instance : m_instances) {
        if (instance.kind != ProviderKind::appleTranslation) {
            pickable.append(instance);
        }
    }
    return pickable;
}

// ---------------------------------------------------------------------------
// Tree

ActionTree::ActionTree(QWidget* parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("actionTree"));
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setIndentation(16);
    setUniformRowHeights(true);
    setAccessibleName(TrApp::tr("划选动作"));
}

std::optional<int> ActionTree::dropTarget(const QTreeWidgetItem* dragged, const QPoint& position) const
{
    if (!dragged) {
        return std::nullopt;
    }
    const bool draggedTop = dragged->parent() == nullptr;
    QTreeWidgetItem* target = itemAt(position);
    if (!target) {
        // Below the last row: the end of the top level only.
        return draggedTop ? std::optional(topLevelItemCount()) : std::nullopt;
    }
    if ((target->parent() == nullptr) != draggedTop || (!draggedTop && target->parent() != dragged->parent())) {
        return std::nullopt;
    }
    const QRect box = visualItemRect(target);
    const int index = draggedTop ? indexOfTopLevelItem(target) : target->parent()->indexOfChild(target);
    return position.y() < box.center().y() ? index : index + 1;
}

bool ActionTree::carriesOwnRows(const QMimeData* mime) const
{
    // Only rows of this tree are dropped here: the tree's own drag carries the
    // view's item format.
    return mime && mime->hasFormat(model()->mimeTypes().value(0));
}

void ActionTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (carriesOwnRows(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ActionTree::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeWidget::dragMoveEvent(event);
    if (carriesOwnRows(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void ActionTree::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* dragged = currentItem();
    const bool ours = carriesOwnRows(event->mimeData());
    const auto target = ours ? dropTarget(dragged, event->position().toPoint()) : std::nullopt;
    // The rows are rebuilt from the moved list; the view itself moves nothing.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (!target) {
        return;
    }
    if (!dragged->parent()) {
        if (moveAction) {
            moveAction(indexOfTopLevelItem(dragged), *target);
        }
    } else if (moveProfile) {
        moveProfile(dragged->parent()->indexOfChild(dragged), *target);
    }
}

void ActionTree::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentItem()) {
        if (QWidget* row = itemWidget(currentItem(), 0)) {
            if (auto* toggle = row->findChild<ToggleSwitch*>(QStringLiteral("showSwitch"))) {
                toggle->click();
                return;
            }
        }
    }
    QTreeWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// Pane

ActionsPane::ActionsPane(const PaneInputs& inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(inputs)
{
    setObjectName(QStringLiteral("actionsPane"));
    m_editing = new ActionEditorState(inputs.context.onTryAction, this);
    m_state = new ActionsPaneState(inputs.context, inputs.defaults ? *inputs.defaults : UserDefaults::standard(),
        inputs.model ? inputs.model->settings().instances : QList<ServiceInstance> {}, this);

    // One scroll area for the whole page: the list shows all its rows and the
    // editor its whole form, so that neither is cut inside a scroll of its own.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = PaneKit::formScrollArea(this);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(page);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(12, 10, 12, 8);
    headerColumn->setSpacing(6);
    headerColumn->addWidget(new HintLine(QStringLiteral("info.circle"),
        TrApp::tr("这里管理选中文字后出现的按钮，不影响截图翻译和快捷键改写。"), header));
    m_hoverHint = new QCheckBox(TrApp::tr("鼠标悬停时显示文字提示"), header);
    PaneKit::useKitSwitch(m_hoverHint);
    m_hoverHint->setObjectName(QStringLiteral("hoverHintToggle"));
    m_hoverHint->setFont(SettingsStyle::captionFont());
    m_hoverHint->setChecked(m_state->showsHoverHint());
    connect(m_hoverHint, &QCheckBox::clicked, this, [this](bool on) {
        m_state->setShowsHoverHint(on);
        // The note under the editor's hint field tells whether hints show at all.
        if (auto* editor = dynamic_cast<ActionEditor*>(m_editor)) {
            editor->refresh();
        }
    });
    headerColumn->addWidget(m_hoverHint);
    column->addWidget(header);

    buildTree();
    column->addWidget(m_tree);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    bar->setSpacing(8);
    m_addButton = SymbolButton::plus(m_state->addHelp(), this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    connect(m_addButton, &QToolButton::clicked, m_state, &ActionsPaneState::addAction);
    bar->addWidget(m_addButton);
    m_deleteButton = SymbolButton::minus(m_state->deleteHelp(), this);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    connect(m_deleteButton, &QToolButton::clicked, m_state, &ActionsPaneState::deleteSelected);
    bar->addWidget(m_deleteButton);
    QLabel* dragNote = SettingsStyle::captionLabel(
        TrApp::tr("拖动可以排序，顺序就是浮层上的顺序"), QStringLiteral("secondary"), false, this);
    dragNote->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addWidget(dragNote, 1);
    column->addLayout(bar);
    // The warning has a line of its own under the buttons: squeezed between
    // them and the drag hint it wrapped into a narrow column.
    m_overflowNote = SettingsStyle::captionLabel(QString(), QStringLiteral("secondary"), true, this);
    m_overflowNote->setObjectName(QStringLiteral("overflowNote"));
    m_overflowNote->setContentsMargins(12, 0, 12, 8);
    column->addWidget(m_overflowNote);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    SettingsStyle::tertiaryLine(divider);

    m_editorArea = new QWidget(this);
    m_editorArea->setObjectName(QStringLiteral("editorArea"));
    m_editorLayout = new QVBoxLayout(m_editorArea);
    m_editorLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_editorArea, 1);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    connect(m_state, &ActionsPaneState::actionsChanged, this, [this] {
        refreshTree();
        refreshBar();
        if (m_editorRow != m_state->treeSelection()) {
            rebuildEditor();
        }
    });
    connect(m_state, &ActionsPaneState::profilesChanged, this, [this] { refreshTree(); });
    connect(m_state, &ActionsPaneState::selectionChanged, this, [this] {
        showSelectionInTree();
        refreshBar();
        rebuildEditor();
    });

    refreshTree();
    refreshBar();
    rebuildEditor();
}

void ActionsPane::buildTree()
{
    m_tree = new ActionTree(this);
    PaneKit::tintSelection(m_tree);
    PaneKit::setTreeWithRowControls(m_tree);
    // As tall as its rows (fitTreeHeight): the page scrolls, the list does not.
    m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->moveAction = [this](int from, int to) { m_state->moveAction(from, to); };
    m_tree->moveProfile = [this](int from, int to) { m_state->moveProfile(from, to); };
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> items = m_tree->selectedItems();
        if (items.isEmpty()) {
            m_state->select(std::nullopt);
            // The state kept or chose a row: show it again.
            showSelectionInTree();
            return;
        }
        const QString id = items.first()->data(0, Qt::UserRole).toString();
        if (items.first()->parent()) {
            m_state->select(ActionsPaneState::TreeRow::profile(id));
        } else {
            m_state->select(ActionsPaneState::TreeRow::action(QUuid::fromString(id)));
        }
    });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem*) {
        m_state->setRewriteExpanded(true);
        fitTreeHeight();
    });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem*) {
        m_state->setRewriteExpanded(false);
        fitTreeHeight();
    });
}

QWidget* ActionsPane::actionRow(int index)
{
    const ActionDefinition& action = m_state->actions()[index];
    ToggleSwitch* toggle = nullptr;
    QWidget* row
        = treeRow(action.icon.symbolName(), action.title, action.isEnabled, action.isBuiltin(), &toggle, m_tree);
    const QUuid id = action.id;
    connect(toggle, &QAbstractButton::clicked, this, [this, id](bool on) {
        const auto& actions = m_state->actions();
        for (int i = 0; i < actions.size(); ++i) {
            if (actions[i].id == id) {
                m_state->updateAction(i, [on](ActionDefinition& a) { a.isEnabled = on; });
                return;
            }
        }
    });
    return row;
}

QWidget* ActionsPane::profileRow(int index)
{
    const RewriteProfile& profile = m_state->profiles()[index];
    ToggleSwitch* toggle = nullptr;
    QWidget* row = treeRow(profile.icon.symbolName(), profile.title(), profile.isEnabled, false, &toggle, m_tree);
    const QString id = profile.id;
    connect(toggle, &QAbstractButton::clicked, this, [this, id](bool on) {
        const auto& profiles = m_state->profiles();
        for (int i = 0; i < profiles.size(); ++i) {
            if (profiles[i].id == id) {
                m_state->updateProfile(i, [on](RewriteProfile& p) { p.isEnabled = on; });
                return;
            }
        }
    });
    return row;
}

QStringList ActionsPane::treeShape() const
{
    QStringList shape;
    const auto& actions = m_state->actions();
    for (const ActionDefinition& action : actions) {
        shape << QStringList { action.id.toString(), action.title, action.icon.symbolName(),
            action.isBuiltin() ? QStringLiteral("builtin") : QString() }
                     .join(QLatin1Char('\n'));
        if (action.builtin() == BuiltinAction::rewrite) {
            for (const RewriteProfile& profile : m_state->profiles()) {
                shape << QStringList { QStringLiteral("profile"), profile.id, profile.title(),
                    profile.icon.symbolName() }
                             .join(QLatin1Char('\n'));
            }
        }
    }
    return shape;
}

void ActionsPane::refreshTree()
{
    const QSignalBlocker block(m_tree);
    // Rows that only switched on or off are redrawn in place: their switch,
    // which may have the keyboard's (or a screen reader's) focus, stays.
    const QStringList shape = treeShape();
    if (shape == m_treeShape && m_tree->topLevelItemCount() > 0) {
        const auto& actions = m_state->actions();
        const auto& profiles = m_state->profiles();
        for (int i = 0; i < actions.size() && i < m_tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = m_tree->topLevelItem(i);
            showEnabled(m_tree->itemWidget(item, 0), actions[i].icon.symbolName(), actions[i].isEnabled);
            for (int p = 0; p < item->childCount() && p < profiles.size(); ++p) {
                showEnabled(
                    m_tree->itemWidget(item->child(p), 0), profiles[p].icon.symbolName(), profiles[p].isEnabled);
            }
        }
        return;
    }
    m_treeShape = shape;
    m_tree->clear();
    const auto& actions = m_state->actions();
    for (int i = 0; i < actions.size(); ++i) {
        auto* item = new QTreeWidgetItem(m_tree);
        item->setData(0, Qt::UserRole, actions[i].id.toString(QUuid::WithoutBraces));
        item->setData(0, Qt::AccessibleTextRole, actions[i].title);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        item->setSizeHint(0, QSize(0, 26));
        m_tree->setItemWidget(item, 0, actionRow(i));
        if (actions[i].builtin() == BuiltinAction::rewrite) {
            const auto& profiles = m_state->profiles();
            for (int p = 0; p < profiles.size(); ++p) {
                auto* child = new QTreeWidgetItem(item);
                child->setData(0, Qt::UserRole, profiles[p].id);
                child->setData(0, Qt::AccessibleTextRole, profiles[p].title());
                child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
                child->setSizeHint(0, QSize(0, 26));
                m_tree->setItemWidget(child, 0, profileRow(p));
            }
            item->setExpanded(m_state->rewriteExpanded());
        }
    }
    fitTreeHeight();
    showSelectionInTree();
}

void ActionsPane::fitTreeHeight()
{
    int height = 0;
    for (QTreeWidgetItem* item = m_tree->topLevelItem(0); item; item = m_tree->itemBelow(item)) {
        height += item->sizeHint(0).height();
    }
    m_tree->setFixedHeight(height + 2 * m_tree->frameWidth());
}

void ActionsPane::showSelectionInTree()
{
    const QSignalBlocker block(m_tree);
    const auto row = m_state->treeSelection();
    m_tree->clearSelection();
    if (!row) {
        return;
    }
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        if (row->isAction()) {
            if (item->data(0, Qt::UserRole).toString() == std::get<QUuid>(row->value).toString(QUuid::WithoutBraces)) {
                m_tree->setCurrentItem(item);
                item->setSelected(true);
                return;
            }
            continue;
        }
        for (int c = 0; c < item->childCount(); ++c) {
            if (item->child(c)->data(0, Qt::UserRole).toString() == std::get<QString>(row->value)) {
                m_tree->setCurrentItem(item->child(c));
                item->child(c)->setSelected(true);
                return;
            }
        }
    }
}

void ActionsPane::refreshBar()
{
    m_addButton->setEnabled(m_state->canAdd());
    m_addButton->setToolTip(m_state->addHelp());
    m_deleteButton->setEnabled(m_state->canDeleteSelected());
    m_deleteButton->setToolTip(m_state->deleteHelp());
    const auto note = m_state->overflowNote();
    m_overflowNote->setText(note.value_or(QString()));
    m_overflowNote->setVisible(note.has_value());
}

void ActionsPane::rebuildEditor()
{
    const auto row = m_state->treeSelection();
    if (m_editorBuilt && row == m_editorRow) {
        return;
    }
    m_editorBuilt = true;
    m_editorRow = row;
    if (m_editor) {
        m_editor->hide();
        m_editor->deleteLater();
    }
    if (const auto profile = m_state->selectedProfileIndex()) {
        m_editing->select(std::nullopt, QString(), m_state->profiles()[*profile].icon.symbolName());
        m_editor = buildProfileEditor(*m_state, *m_editing, *profile, m_inputs, m_editorArea);
    } else if (const auto action = m_state->selectedIndex()) {
        const ActionDefinition& selected = m_state->actions()[*action];
        m_editing->select(selected.id, selected.icon.symbolName(), QString());
        m_editor = buildActionEditor(*m_state, *m_editing, *action, m_inputs, m_editorArea);
    } else {
        m_editing->select(std::nullopt, QString(), QString());
        m_editor = editorPlaceholder(m_editorArea);
    }
    m_editorLayout->addWidget(m_editor);
}

QWidget* buildActionsPane(const PaneInputs& inputs, QWidget* parent)
{
    return new ActionsPane(inputs, parent);
}

} // namespace qelt
