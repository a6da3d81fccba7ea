#pragma once

// What the settings window tells assistive technology beyond what Qt's own
// widgets say: the role of a widget whose class says nothing (a window built on
// a plain QWidget would report a filler), a list whose group headings are
// headings that cannot be selected, a button that opens a menu through its
// accessible action and shows the open menu below itself in the tree, checkable
// controls that every way of switching clicks, a tree whose rows' own controls
// are in the tree, and the keyboard's Tab order, which follows the layout
// whatever order the widgets were made in.

#include <QAccessible>
#include <QList>

class QAbstractButton;
class QComboBox;
class QListWidget;
class QMenu;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace qelt::PaneKit
{

// The role `widget` reports, in place of what its class would say.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// The rows of `list` that can be neither selected nor used (no item flags) are
// headings of the rows below them; the other rows are entries whose accessible
// action ("Press") makes them current, as a click does.
void setHeadedList(QListWidget* list);

// A button that opens `menu` on a click, on Space and through its accessible
// actions ("Press", "ShowMenu"); the open menu is the button's child in the
// accessibility tree. The menu closes once one of its actions is triggered,
// however that was done.
void attachMenu(QToolButton* button, QMenu* menu);

// Marks a tool button as one whose accessible interface is the kit's (named,
// pressed, and, once a menu is attached, opening it). The kit's buttons do this
// themselves.
void useKitAccessibility(QToolButton* button);

// A checkable control (a switch, a segment, a swatch, a check box) that is
// switched by a click however it is switched: its accessible actions ("Toggle"
// and "Press") and Enter click it, as the mouse and Space do, so that what a
// pane does on `clicked` (storing the setting) runs every time. A segment of an
// exclusive group is heard as a radio button, anything else as a check box.
// The kit's switch and segmented control do this themselves.
void useKitSwitch(QAbstractButton* button);
// useKitSwitch for every checkable button inside `root` (the window does it for
// every pane it shows; a control made later calls useKitSwitch itself).
void useKitSwitches(QWidget* root);

// A combo box whose list items are chosen through their accessible actions
// ("Toggle") and the list's selection, as a click chooses them: the combo box
// takes the item and reports it `activated`, so that what a pane does then
// (storing the setting) runs. Browsing the open list with the keys or the
// pointer chooses nothing until Enter or a click, as before.
void useKitPicker(QComboBox* picker);
// useKitPicker for every combo box inside `root` (the window does it for every
// pane it shows).
void useKitPickers(QWidget* root);

// A tree whose rows are drawn by row widgets (QTreeWidget::setItemWidget):
// each row is a tree item named by its accessible text (Qt::AccessibleTextRole,
// else its text), made current by its action ("Press") as a click makes it,
// and the focusable controls of its row widget (the row's switch) are its
// children, so that assistive technology reaches and uses them.
void setTreeWithRowControls(QTreeWidget* tree);

// The keyboard's focus stops inside `root` (not root itself) in reading order:
// the order of the layouts they sit in (a grid row by row), then the widgets
// placed without a layout in the order they were made. Only what is shown,
// enabled and takes the focus with Tab counts.
QList<QWidget*> tabStops(QWidget* root);

// Moves the focus to the next (or previous) of root's tab stops after the
// widget that has it, wrapping round, and scrolls it into view (in a form's
// scroll area, on a tree's row); false when root has no stop.
bool moveFocus(QWidget* root, bool next);

// Takes the focus stop off `root` and every form scroll area inside it
// (QScrollArea, not the item views and text boxes, which are controls): a
// scroll area is no control, and Tab goes straight to the form's fields.
void quietScrollAreas(QWidget* root);

} // namespace qelt::PaneKit
