#pragma once

// The names of accessibility attributes and roles, the one place they are
// spelt. Desktop code and both backends name them through these constants:
// an attribute name that no backend knows reads as absent, so a misspelt
// literal would fail silently.

#include <QString>

namespace qelt
{

// Attributes read with Accessibility::copyValue and written with setValue.
namespace AXAttribute
{
// The element with the keyboard focus (asked of the system-wide element).
inline const QString focusedUIElement = QStringLiteral("AXFocusedUIElement");
inline const QString focusedWindow = QStringLiteral("AXFocusedWindow");
inline const QString window = QStringLiteral("AXWindow");
inline const QString role = QStringLiteral("AXRole");
inline const QString title = QStringLiteral("AXTitle");
inline const QString value = QStringLiteral("AXValue");
inline const QString selectedText = QStringLiteral("AXSelectedText");
inline const QString selectedTextRange = QStringLiteral("AXSelectedTextRange");
// How long the element's text is as its application counts it, in UTF-16
// units (qint64): it may count what the text it gives leaves out (GTK counts a
// widget anchored in a text view as one character, and gives the text without
// it), and a range up to this length reaches the end of the field.
inline const QString numberOfCharacters = QStringLiteral("AXNumberOfCharacters");
inline const QString enabled = QStringLiteral("AXEnabled");
inline const QString children = QStringLiteral("AXChildren");
inline const QString menuBar = QStringLiteral("AXMenuBar");
inline const QString position = QStringLiteral("AXPosition");
inline const QString size = QStringLiteral("AXSize");
// Switches that ask an application to build its accessibility tree.
inline const QString enhancedUserInterface = QStringLiteral("AXEnhancedUserInterface");
inline const QString manualAccessibility = QStringLiteral("AXManualAccessibility");
// Asked of an application element: its element that claims the focus and
// has text. Where the focus is announced on a frame or a list beside the text
// (KDE's editor), the text still claims it.
inline const QString focusedTextElement = QStringLiteral("AXFocusedTextElement");
// Asked of a text element: the element whose own text holds its selection.
// A web editor that holds a block a line (a <div> or <p> each) gives every
// block as one object embedded in its text (U+FFFC): where the selection lies
// in one such block, that block (followed down through blocks in blocks).
// Nothing where the selection is the element's own text, spans several
// blocks, or is not known.
inline const QString selectionHolder = QStringLiteral("AXSelectionHolder");
// Asked of a text element that is one paragraph of a document made of
// several elements (a word processor's document, whose paragraphs are each an
// element of their own, side by side; a web editor that holds a block a line,
// whose text is nothing but those blocks): the document as one element, whose
// text is its paragraphs' texts joined by line breaks and whose selection
// runs from the first paragraph's selection to the last one's. It is read,
// never set: its text changes only by keys. Nothing where the element is no
// such paragraph.
inline const QString paragraphsAround = QStringLiteral("AXParagraphsAround");
} // namespace AXAttribute

// Attributes read with Accessibility::copyParameterized.
namespace AXParameterizedAttribute
{
// Takes a TextRange; gives the text in it.
inline const QString stringForRange = QStringLiteral("AXStringForRange");
// Takes a TextRange; gives its bounds on screen.
inline const QString boundsForRange = QStringLiteral("AXBoundsForRange");
// Asked of an application element; takes the text a copy just gave
// (QString); gives the element of the application that claims the focus and
// holds that text, or a part of it, as its selection (one paragraph of a
// selection over several). Where the focus is announced on another element
// than the text, this one still holds what was selected.
inline const QString focusedElementForSelectedText = QStringLiteral("AXFocusedElementForSelectedText");
} // namespace AXParameterizedAttribute

// Values of AXAttribute::role.
namespace AXRole
{
inline const QString textField = QStringLiteral("AXTextField");
inline const QString textArea = QStringLiteral("AXTextArea");
inline const QString comboBox = QStringLiteral("AXComboBox");
inline const QString searchField = QStringLiteral("AXSearchField");
inline const QString staticText = QStringLiteral("AXStaticText");
inline const QString webArea = QStringLiteral("AXWebArea");
inline const QString pushButton = QStringLiteral("AXPushButton");
// Roles the Linux desktop adds to the platform's vocabulary.
inline const QString terminal = QStringLiteral("AXTerminal");
inline const QString secureTextField = QStringLiteral("AXSecureTextField");
} // namespace AXRole

} // namespace qelt
