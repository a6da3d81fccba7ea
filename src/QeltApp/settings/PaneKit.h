#pragma once

// The small widgets every settings pane is made of, each one named for
// assistive technology in both interface languages, and the rules a pane
// follows.
//
// How a pane is built
// - A pane is a QWidget with one builder function, declared in
//   SettingsPaneFactory.h and defined in the pane's own source file; the
//   factory already calls it for the pane's sidebar entry, so adding a pane
//   touches no other pane's lines. The builder gets PaneInputs: the settings
//   model, the context of this presentation (kept current: a list or language
//   the pane reports is what the next pane built in the same presentation
//   starts from), the user defaults the pane reads and writes (never
//   UserDefaults::standard() directly), the desktop seams, and `navigate`,
//   which switches the sidebar to another pane.
// - Showing a pane calls nothing and writes nothing: fill widgets under a
//   QSignalBlocker and react only to user-intent signals (`clicked`,
//   `activated`, `textEdited`, SegmentedControl::picked, ToggleSwitch's
//   `clicked`). A change handler runs once per real change, never for an equal
//   value; where the pane writes a key it writes it first, then calls the
//   context's callback.
// - Everything that opens a dialog or touches the desktop (file pickers, the
//   confirmation dialog, the clipboard, the file manager, starting a process)
//   goes through PaneInputs::seams, so tests script the answer instead of
//   waiting on a modal loop (tests/QeltApp/FakeDesktopSeams.h, and
//   FakeSettingsContext.h for the context's callbacks).
// - Every focusable control has an accessible name and every field its label:
//   SettingsRow ties its label to its field; elsewhere call PaneKit::tieLabel
//   (a visible label beside it), PaneKit::labelAside (a field with no label
//   beside it, such as an editor under its section's title) or PaneKit::name
//   (a control with no label, such as an icon-only button). The kit's widgets below name themselves. A button
//   that opens a menu takes it with PaneKit::attachMenu (or
//   SymbolButton::setInstantMenu), so that assistive technology opens it too.
// - Tab follows the layout, whatever order the widgets were made in, and form
//   scroll areas take no focus of their own: the window does both for every
//   pane (PaneAccessibility.h).
// - The quiet-pane and accessibility tests run over every sidebar entry, so a
//   new pane is checked as soon as its builder returns it.

#include "QeltApp/settings/PaneAccessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QMenu;
class QScrollArea;

namespace qelt
{

namespace PaneKit
{

// Makes `label` the buddy of `field` (or of the focusable widget inside it) and
// gives that widget the label's text as its accessible name unless it has one.
// A value shown in a label keeps its own text as its name, labelled by `label`.
void tieLabel(QLabel* label, QWidget* field);
// Labels a field or a shown value that has no label beside it (an editor
// under its section's title, taking the section's width). Assistive
// technology looks for a label among the widget's siblings only: the widget
// gets one there with `text`, never drawn. Call once it is in its layout.
void labelAside(QWidget* field, const QString& text);
// Sets the accessible name (and, when empty, the tooltip) of a control with no
// visible label.
void name(QWidget* control, const QString& accessibleName);
// The focusable widget of a field: the field itself, or its first focusable child.
QWidget* focusTarget(QWidget* field);
// The scroll area a pane's form sits in: no frame, no horizontal bar, and no
// focus stop of its own (Tab goes straight to the form's controls).
QScrollArea* formScrollArea(QWidget* parent);
// A list's selected row in a light tint of the accent that keeps the row's own
// text and controls (switches, captions) readable, instead of a solid
// highlight they would vanish into.
void tintSelection(QAbstractItemView* view);
// A field's placeholder in the secondary colour, which reads on the field in
// light and dark palettes alike.
void readablePlaceholder(QWidget* field);
// A symbol of `size` points beside a text, drawn in the colour `colour` gives,
// and again whenever the palette changes. A decoration: the text beside it
// says everything.
QLabel* symbolLabel(const QString& symbol, int size, std::function<QColor()> colour, QWidget* parent);

} // namespace PaneKit

// One segment of a row of exclusive choices: a checkable button drawn in the
// kit's colours, whose text reads at 4.5:1 on its fill in every state (chosen
// or not, under the pointer, pressed) in a light and a dark palette alike,
// whatever selection colour the desktop has. Its palette's button text is the
// colour its text is drawn in. Clicked, Space, Enter and its accessible actions
// all switch it by a click (PaneKit::useKitSwitch).
class SegmentButton : public QToolButton
{
public:
    explicit SegmentButton(const QString& text, QWidget* parent = nullptr);

    struct Colours {
        QColor fill;
        QColor text;
        QColor border;
    };
    // The colours of a segment in one state, from the palette it sits in.
    static Colours colours(const QPalette& palette, bool checked, bool hovered, bool pressed);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPalette surroundings() const;
    void followState();
};

// A row of mutually exclusive segments (a picker of two to five choices).
// Setting the index from code emits nothing; a click on another segment emits
// picked(index) once.
class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    SegmentedControl(const QStringList& segments, const QString& accessibleName, QWidget* parent = nullptr);

    int currentIndex() const;
    void setCurrentIndex(int index);
    int count() const;
    QAbstractButton* segment(int index) const;

Q_SIGNALS:
    void picked(int index);

private:
    QButtonGroup* m_group;
    int m_picked = 0;
};

// An on/off switch drawn as a track with a knob. It is a checkable button:
// `clicked(bool)` fires only on a user's click or key press, never on
// setChecked.
class ToggleSwitch : public QAbstractButton
{
public:
    explicit ToggleSwitch(const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The symbol "exclamationmark.triangle" beside a message in orange; hidden
// while there is no message.
class WarningLine : public QWidget
{
public:
    explicit WarningLine(QWidget* parent = nullptr);

    void setMessage(const std::optional<QString>& message);
    QString message() const;
    QLabel* label() const
    {
        return m_text;
    }
    // The orange of the message for the widget's palette, readable on its window colour.
    static QColor warningColor(const QWidget* widget);

private:
    QLabel* m_symbol;
    QLabel* m_text;
};

// A hint inside a section: a symbol beside a caption in the secondary colour.
class HintLine : public QWidget
{
public:
    HintLine(const QString& symbol, const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    QLabel* label() const
    {
        return m_text;
    }

private:
    QLabel* m_text;
};

// A push button of the small control size, for buttons that lead elsewhere or
// act on a row ("打开规则文件夹…", "导出…").
class SmallButton : public QPushButton
{
public:
    explicit SmallButton(const QString& text, QWidget* parent = nullptr);

    // As wide as its text needs (not the style's wider least width) and as
    // high as a text field: a row of fields and buttons lines up, and every
    // button of the window has one height.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// A borderless button that shows one symbol and nothing else. Its accessible
// name is given (and is also its tooltip unless one is set); plus() and minus()
// are the add and remove buttons under a list.
class SymbolButton : public QToolButton
{
public:
    SymbolButton(const QString& symbol, const QString& accessibleName, QWidget* parent = nullptr);

    static SymbolButton* plus(const QString& tooltip, QWidget* parent = nullptr);
    static SymbolButton* minus(const QString& tooltip, QWidget* parent = nullptr);

    QString symbol() const
    {
        return m_symbol;
    }
    // Redraws the button with another symbol (the eye that shows a key, …).
    void setSymbol(const QString& symbol);
    // A button that opens its menu on a click, on Space and through its
    // accessible action, with no menu arrow drawn (PaneKit::attachMenu).
    void setInstantMenu(QMenu* menu);

protected:
    void changeEvent(QEvent* event) override;

private:
    void repaintSymbol();

    QString m_symbol;
};

} // namespace qelt
