#pragma once

// The pane of the capsule's buttons: a tree of the actions (the built-in
// translate and rewrite actions and the user's prompt actions), with the
// built-in rewrite profiles nested under the rewrite action, a bar to add and
// delete prompt actions, the hover-hint switch, and under it the editor of the
// selected row.
//
// ActionsPaneState holds the pane's working copies of both lists and its
// selection; every change of a list is reported at once, with the whole list,
// through the context (whose owner stores it); the hover hint is written under
// "qelt.overlay.hoverHint" first and then reported. The widget binds to the
// state and rebuilds the tree from it after every change.
//
// The editors of a selected action or profile are built by
// buildActionEditor/buildProfileEditor (ActionEditors.h) and work directly on
// the state; with nothing selected the editor area shows a placeholder.

#include "QeltApp/settings/SettingsContext.h"
#include "QeltApp/settings/SettingsPane.h"
#include "QeltApp/settings/SettingsPaneFactory.h"
#include "QeltLLM/ServiceInstance.h"

#include <QObject>
#include <QPointer>
#include <QTreeWidget>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

class QCheckBox;
class QLabel;
class QMimeData;
class QVBoxLayout;

namespace qelt
{

class ActionEditorState;

class SymbolButton;
class UserDefaults;

class ActionsPaneState : public QObject
{
    Q_OBJECT

public:
    // One row of the tree: an action by its id, or a profile by its id.
    struct TreeRow {
        std::variant<QUuid, QString> value;

        static TreeRow action(const QUuid& id)
        {
            return { id };
        }
        static TreeRow profile(const QString& id)
        {
            return { id };
        }
        bool isAction() const
        {
            return std::holds_alternative<QUuid>(value);
        }
        bool operator==(const TreeRow&) const = default;
    };

    ActionsPaneState(
        SettingsContext context, UserDefaults& defaults, QList<ServiceInstance> instances, QObject* parent = nullptr);

    const SettingsContext& context() const
    {
        return m_context;
    }
    const QList<ActionDefinition>& actions() const
    {
        return m_actions;
    }
    const QList<RewriteProfile>& profiles() const
    {
        return m_profiles;
    }
    // As stored, which may name a row that has gone.
    const std::optional<TreeRow>& selection() const
    {
        return m_selection;
    }

    std::optional<int> selectedIndex() const;
    std::optional<ActionDefinition> selected() const;
    std::optional<int> selectedProfileIndex() const;
    bool isValid(const std::optional<TreeRow>& row) const;
    std::optional<TreeRow> fallbackSelection() const;
    // The selection as the tree shows it: a valid one, else the fallback.
    std::optional<TreeRow> treeSelection() const;
    // Selects a row (the fallback for an invalid or absent one).
    void select(const std::optional<TreeRow>& row);

    // Replace a whole list: an equal list is no change and reports nothing;
    // otherwise the selection is repaired and the list reported.
    void setActions(const QList<ActionDefinition>& actions);
    void setProfiles(const QList<RewriteProfile>& profiles);
    // Changes one action or profile in place (an editor's field, a row's switch).
    void updateAction(int index, const std::function<void(ActionDefinition&)>& change);
    void updateProfile(int index, const std::function<void(RewriteProfile&)>& change);
    // Moves the element at `from` so that it lands before the element now at
    // `to` (`to` may be the count: the end).
    void moveAction(int from, int to);
    void moveProfile(int from, int to);

    bool canAdd() const;
    QString addHelp() const;
    void addAction();
    bool canDeleteSelected() const;
    QString deleteHelp() const;
    void deleteSelected();
    std::optional<QString> overflowNote() const;

    bool showsHoverHint() const
    {
        return m_showsHoverHint;
    }
    // Writes the key, then reports; an equal value does nothing.
    void setShowsHoverHint(bool on);
    QString hintNote(int index) const;
    QList<ServiceInstance> pickableInstances(int index) const;

    bool rewriteExpanded() const
    {
        return m_rewriteExpanded;
    }
    void setRewriteExpanded(bool expanded)
    {
        m_rewriteExpanded = expanded;
    }

    // The editors' working state; cleared (but for the sample) when the selection changes.
    QString symbolDraft;
    QString profileSymbolDraft;
    QString sample;
    std::optional<QString> trialOutput;
    std::optional<QString> trialError;
    bool trialRunning = false;
    std::optional<QString> iconError;

Q_SIGNALS:
    void actionsChanged();
    void profilesChanged();
    void selectionChanged();

private:
    void repairSelection();
    void setDrafts();

    SettingsContext m_context;
    UserDefaults* m_defaults;
    QList<ServiceInstance> m_instances;
    QList<ActionDefinition> m_actions;
    QList<RewriteProfile> m_profiles;
    std::optional<TreeRow> m_selection;
    bool m_showsHoverHint = true;
    bool m_rewriteExpanded = true;
};

// The tree of actions and profiles. A drop moves rows within their own level
// only: a drop across levels, or onto a row, is refused.
class ActionTree : public QTreeWidget
{
public:
    // Asks to move the top-level row at `from` before the one at `to`, or the
    // profile row at `from` before the one at `to`.
    std::function<void(int from, int to)> moveAction;
    std::function<void(int from, int to)> moveProfile;

    explicit ActionTree(QWidget* parent = nullptr);

    // Where a row dropped at `position` (viewport coordinates) goes: the
    // level's index to move before, or none when the drop is refused.
    std::optional<int> dropTarget(const QTreeWidgetItem* dragged, const QPoint& position) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Space switches the current row's "显示", as a click on its switch does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool carriesOwnRows(const QMimeData* mime) const;
};

class ActionsPane : public QWidget
{
public:
    ActionsPane(const PaneInputs& inputs, QWidget* parent = nullptr);

    ActionsPaneState* state() const
    {
        return m_state;
    }
    ActionTree* tree() const
    {
        return m_tree;
    }
    // The editor area's current content.
    QWidget* editor() const
    {
        return m_editor;
    }

private:
    void buildTree();
    void refreshTree();
    // What the tree's rows are (ids, titles, symbols), apart from on or off.
    QStringList treeShape() const;
    void refreshBar();
    // Makes the list as tall as the rows it shows.
    void fitTreeHeight();
    void showSelectionInTree();
    void rebuildEditor();
    QWidget* actionRow(int index);
    QWidget* profileRow(int index);

    PaneInputs m_inputs;
    ActionsPaneState* m_state;
    // What the editors keep across selections while the pane shows.
    ActionEditorState* m_editing;
    QCheckBox* m_hoverHint = nullptr;
    ActionTree* m_tree = nullptr;
    QStringList m_treeShape;
    SymbolButton* m_addButton = nullptr;
    SymbolButton* m_deleteButton = nullptr;
    QLabel* m_overflowNote = nullptr;
    QWidget* m_editorArea = nullptr;
    QVBoxLayout* m_editorLayout = nullptr;
    QWidget* m_editor = nullptr;
    std::optional<ActionsPaneState::TreeRow> m_editorRow;
    bool m_editorBuilt = false;
};

} // namespace qelt
