#include "QeltPlatform/overlay/OverlayTextViews.h"

#include <QPainter>
#include <QTextDocument>

namespace qelt
{

FlippedDocumentView::FlippedDocumentView(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
}

OverlaySelectableTextField::OverlaySelectableTextField(QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WordWrap);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::ClickFocus);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
}

void OverlaySelectableTextField::setStyledText(const StyledText& text)
{
    m_text = text;
    text.writeTo(*document());
}

void OverlaySelectableTextField::setTextOpacity(double opacity)
{
    m_opacity = opacity;
    viewport()->update();
}

void OverlaySelectableTextField::paintEvent(QPaintEvent* event)
{
    if (m_opacity >= 1) {
        QTextEdit::paintEvent(event);
        return;
    }
    // Each glyph at the field's opacity; a working note has no overlapping glyphs.
    QPainter painter(viewport());
    painter.setOpacity(m_opacity);
    document()->drawContents(&painter, QRectF(QPointF(), viewport()->size()));
}

} // namespace qelt
