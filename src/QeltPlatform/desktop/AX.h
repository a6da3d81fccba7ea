#pragma once

// The one way the desktop code reads and changes other applications' user
// interfaces. Callers never meet an accessibility error: every failure becomes
// an absent value, false or Settability::unknown. Main thread only.

#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/os/Accessibility.h"

#include <QSet>
#include <QString>

#include <optional>

namespace qelt
{

namespace AX
{

using Element = os::ElementRef;
using Settability = os::Settability;
using Range = os::TextRange;

Element systemWide();

std::optional<os::AXValue> copyValue(const Element& element, const QString& attribute);
std::optional<QString> string(const Element& element, const QString& attribute);
Element element(const Element& element, const QString& attribute);
Element focusedElement();
bool setValue(const Element& element, const QString& attribute, const os::AXValue& value);
Settability settability(const Element& element, const QString& attribute);
bool isSettable(const Element& element, const QString& attribute);

// A focus that reports both its value and its selection as not settable.
bool focusIsReadOnly();
// A terminal has the focus (its element says so, or the front application is
// one): select-all there takes the screen and Control-C interrupts the running
// program, so no key is ever typed into it.
bool focusIsTerminal();
// A password field has the focus: nothing there is ever read.
bool focusIsSecure();
// The same about a focused element already looked up: a lookup can take
// longer than everything else a capture does.
bool focusIsReadOnly(const Element& focused);
bool focusIsTerminal(const Element& focused);
bool focusIsSecure(const Element& focused);

// Whether the user can type into the element: its selected text can be set,
// or its state says it takes typing though only keys reach it (a paste does).
// Whatever its role: a word processor's paragraph takes typing as a text
// area does; a read-only view, a page's text outside a field and a terminal
// do not. Nothing when it is not known: there is no element, or it did not
// answer in time.
std::optional<bool> takesTyping(const Element& element);
// The element of the application `pid` that claims the focus and holds
// `text` (or a part of it) as its selection: where a copy read a selection,
// the text it came from. Nothing when no such element is found.
Element focusedElementHolding(qint32 pid, const QString& text);
// The element of the application `pid` that claims the focus and has text;
// nothing when none is found.
Element focusedTextElement(qint32 pid);

// The element whose own text holds the selection of `element`: the block of
// a web editor that holds its selection, or else `element` itself (see
// AXAttribute::selectionHolder).
Element selectionHolder(const Element& element);
// The element's children, in order; nothing where they are not known.
std::optional<QList<Element>> children(const Element& element);
// The document that `element` is one paragraph of, as one element (see
// AXAttribute::paragraphsAround); nothing where it is no such paragraph.
Element paragraphsAround(const Element& element);

std::optional<Range> selectedRange(const Element& element);
// How long the element's text is as its application counts it (see
// AXAttribute::numberOfCharacters).
std::optional<qint64> numberOfCharacters(const Element& element);
std::optional<QString> string(const Element& element, Range range);
std::optional<QString> role(const Element& element);

bool enableEnhancedAccessibility(qint32 pid);
// Whether the application's Paste menu command is available; true unless a
// Paste item was found and reads as disabled.
bool canPaste(qint32 pid);

} // namespace AX

namespace AXRole
{

const QSet<QString>& editableRoles();
bool isEditable(const std::optional<QString>& role);

} // namespace AXRole

} // namespace qelt
