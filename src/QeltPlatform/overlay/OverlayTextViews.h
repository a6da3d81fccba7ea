#pragma once

// The two plain views of the overlay's panels: the document inside each scroll
// area (Qt's y already grows downwards, so content starts at the top), and the
// selectable text field that shows message, section, bilingual and dictionary
// text. The field shows styled text only: its content is inserted as text with
// formats, never parsed as HTML or markdown, and it opens no link.

#include "QeltPlatform/overlay/StyledText.h"

#include <QTextEdit>
#include <QWidget>

namespace qelt
{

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
    explicit OverlaySelectableTextField(QWidget* parent = nullptr);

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StyledText m_text;
    double m_opacity = 1;
};

} // namespace qelt
