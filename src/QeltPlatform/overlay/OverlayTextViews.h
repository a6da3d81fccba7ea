#pragma once

// The two plain views of the overlay's panels: the document inside each scroll
// area (Qt's y already grows downwards, so content starts at the top), and the
// selectable text field that shows message, section, bilingual and dictionary
// text. The field shows styled text only: its content is inserted as text with
// formats, never parsed as HTML or markdown, and it opens no link. A text
// longer than laidOutWholeUnits is shown by a plain-text view that fills the
// field and lays out only what is in sight.

#include "QeltPlatform/overlay/StyledText.h"

#include <QTextEdit>
#include <QWidget>

namespace qelt
{

class OverlayPlainTextView;

// The room between a text that scrolls itself and its scroll bar.
constexpr int scrollBarGap = 6;

// How the overlay shows text in a QTextEdit or a QPlainTextEdit: read-only,
// selectable by mouse and keyboard, frameless, see-through, wrapped at its
// width, without a horizontal scroll bar.
template <typename Edit> void setUpSelectableText(Edit& edit)
{
    edit.setReadOnly(true);
    edit.setUndoRedoEnabled(false);
    edit.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit.setFrameShape(QFrame::NoFrame);
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit.setLineWrapMode(Edit::WidgetWidth);
    edit.setWordWrapMode(QTextOption::WordWrap);
    edit.setAttribute(Qt::WA_TranslucentBackground);
    edit.viewport()->setAutoFillBackground(false);
    edit.setAutoFillBackground(false);
    edit.setStyleSheet(
        QStringLiteral("%1 { background: transparent; }").arg(QLatin1String(Edit::staticMetaObject.className())));
    edit.viewport()->setCursor(Qt::IBeamCursor);
    edit.setFocusPolicy(Qt::ClickFocus);
    edit.setContentsMargins(0, 0, 0, 0);
    edit.document()->setDocumentMargin(0);
}

class FlippedDocumentView : public QWidget
{
    Q_OBJECT

public:
    explicit FlippedDocumentView(QWidget* parent = nullptr);
};

class OverlaySelectableTextField : public QTextEdit
{
    Q_OBJECT

public:
    // Laying out and measuring a megabyte at once would hold the event loop
    // for seconds; a field holds this much laid out whole.
    static constexpr qsizetype laidOutWholeUnits = 8000;

    explicit OverlaySelectableTextField(QWidget* parent = nullptr);

    // Shows the text from its top.
    void setStyledText(const StyledText& text);
    const StyledText& styledText() const
    {
        return m_text;
    }
    // The whole field's opacity (the working message is drawn at 0.6).
    void setTextOpacity(double opacity);
    double textOpacity() const
    {
        return m_opacity;
    }
    // Whether the field scrolls its text itself, with a scroll bar while the
    // text is taller than the field; otherwise it is laid out as tall as its text.
    void setScrollsItself(bool scrolls);
    bool scrollsItself() const;
    // The view that shows a text too long to lay out whole; nullptr otherwise.
    OverlayPlainTextView* onDemandView() const
    {
        return m_onDemand;
    }
    // The view that scrolls the shown text: the field or its plain-text view.
    QAbstractScrollArea* scrollingView();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    StyledText m_text;
    double m_opacity = 1;
    OverlayPlainTextView* m_onDemand = nullptr;
};

} // namespace qelt
