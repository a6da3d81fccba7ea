#pragma once

// Drives another program's interface through the desktop's accessibility bus
// (AT-SPI), as a screen reader does: the program tests use it to find the real
// qelt program's windows and controls by role and name, read their names,
// labels and states, press them through their accessible actions, read and
// set text, and move the focus. Every call asks the other process, with
// nothing cached on this side: what a node answers is what the program shows
// at that moment. A call that fails answers an empty value (a null node, an
// empty list, false).
//
//     atspi::Node app = atspi::waitForApplication(qelt.processId());
//     atspi::Node window = atspi::waitForWindow(app, "Qelt 设置");
//     atspi::Node add = window.find(ATSPI_ROLE_PUSH_BUTTON, "添加");
//     add.doAction();                      // its first action ("Press")
//     atspi::Node field = window.waitFor({ ATSPI_ROLE_TEXT, "名称" });
//     field.setText("Work");

#include "QeltPlatform/os/x11/AtspiCalls.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qelt::test::atspi
{

// What a search looks for: a role, a name (exact), or both; by default only
// what is on screen (showing).
struct Query {
    std::optional<AtspiRole> role;
    std::optional<QString> name;
    bool showingOnly = true;
};

class Node
{
public:
    Node() = default;
    explicit Node(os::x11::atspi::Accessible accessible);
    Node(const Node& other);
    Node& operator=(const Node& other);
    Node(Node&&) noexcept = default;
    Node& operator=(Node&&) noexcept = default;

    bool isNull() const
    {
        return !m_accessible;
    }
    explicit operator bool() const
    {
        return bool(m_accessible);
    }
    AtspiAccessible* get() const
    {
        return m_accessible.get();
    }

    AtspiRole role() const;
    // AT-SPI's own name of the role ("push button", "page tab", "heading").
    QString roleName() const;
    QString name() const;
    QString description() const;
    // "push button “添加”": for messages of a failed check.
    QString describe() const;

    Node parent() const;
    int childCount() const;
    Node child(int index) const;
    QList<Node> children() const;
    int indexInParent() const;
    // The nodes below this one (not itself) that `match` accepts, depth first
    // in the order of the tree. With `showingOnly`, a node that is not on
    // screen is left out together with everything below it.
    QList<Node> findAll(const std::function<bool(const Node&)>& match, bool showingOnly = true) const;
    QList<Node> findAll(const Query& query) const;
    // The first node below this one that the query matches; null when none.
    Node find(const Query& query) const;
    Node find(AtspiRole role, const QString& name) const
    {
        return find(Query { role, name });
    }
    // Looks again and again until a node matches or `timeoutMs` has passed:
    // the limit only a fault reaches, however busy the machine.
    Node waitFor(const Query& query, int timeoutMs = 30000) const;

    bool has(AtspiStateType state) const;
    // Shown on screen: visible and showing.
    bool isShowing() const;
    bool isFocusable() const;
    bool isFocused() const;
    bool isSelected() const;
    bool isEnabled() const;
    bool isChecked() const;
    // The node's place on the screen.
    QRect extents() const;

    // The names of its accessible actions ("Press", "Toggle", "SetFocus", …).
    QStringList actions() const;
    // Does the named action; without a name, the first one.
    bool doAction(const QString& action = QString()) const;

    // The names of the nodes that label this one (its "labelled by" relation).
    QStringList labels() const;
    // The nodes this one has the given relation to.
    QList<Node> related(AtspiRelationType relation) const;

    // Its whole text, for a node with the text interface; nullopt otherwise.
    std::optional<QString> text() const;
    // Replaces its whole text through the editable-text interface.
    bool setText(const QString& text) const;
    // Moves the keyboard focus to it.
    bool grabFocus() const;

    std::optional<double> value() const;
    // The greatest value it takes (a scroll bar's: scrolled to the end).
    std::optional<double> maximumValue() const;
    bool setValue(double value) const;

    // Through the selection interface of a list or tab list.
    bool selectChild(int index) const;
    QList<Node> selectedChildren() const;

private:
    os::x11::atspi::Accessible m_accessible;
};

// Connects to the accessibility bus; calls wait for an answer up to
// `timeoutMs` (slow builds answer slowly).
bool connect(int timeoutMs = 5000);

// The AT-SPI application of a process; null when it is not on the bus.
Node applicationOf(qint64 pid);
// Waits until the process's application shows on the bus.
Node waitForApplication(qint64 pid, int timeoutMs = 60000);
// Waits until a window of the application (a frame, dialog or window) with
// this name is on screen.
Node waitForWindow(const Node& application, const QString& name, int timeoutMs = 60000);

// Polls `condition` until it holds (AT-SPI answers come from another process).
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

// The editable text of the process's application that holds `text`, once
// accessibility shows it (up to 90 s). Its elements' states are kept on this
// side as its events tell them: a browser sends such events all the time, and
// with nothing kept each would ask the browser again in the middle of another
// question, which libatspi cannot take. Their children are always asked: a
// page's come after its window's.
Node editableTextHolding(qint64 pid, const QString& text);
// Where a character of a text is on the screen.
QRect characterBox(const Node& node, int offset);
// How many characters a text holds, as its application counts them; -1 when
// it does not say.
int characterCount(const Node& node);
// The selection of a text as its application shows it: empty when nothing is
// selected or it does not say.
QString selectedText(const Node& node);
// Selects the characters from `start` to `end` of a text, as its
// application's own script would.
bool select(const Node& node, int start, int end);
// Puts the caret at `offset` of the text, taking its selection away.
bool placeCaret(const Node& node, int offset);

} // namespace qelt::test::atspi
