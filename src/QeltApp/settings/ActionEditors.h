#pragma once

// The editors beside the actions tree. The actions pane builds one for the
// selected row each time the selection moves to another row, and drops it
// when the selection leaves; an editor works directly on the pane's state
// (ActionsPaneState::updateAction / updateProfile report every change at once)
// and follows the state's actionsChanged / profilesChanged itself, since the
// pane does not rebuild it for an edit of the same row.

class QWidget;

namespace qelt
{

class ActionsPaneState;
struct PaneInputs;

// The editor of the action at `index` of state.actions().
QWidget* buildActionEditor(ActionsPaneState& state, int index, const PaneInputs& inputs, QWidget* parent);
// The editor of the rewrite profile at `index` of state.profiles().
QWidget* buildProfileEditor(ActionsPaneState& state, int index, const PaneInputs& inputs, QWidget* parent);

} // namespace qelt
