#include "QeltPlatform/overlay/OverlayPlainTextView.h"

#include <QScrollBar>
#include <QTextDocument>

namespace qelt
{

OverlayPlainTextView::OverlayPlainTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WordWrap);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::ClickFocus);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
}

void OverlayPlainTextView::setText(const QString& text, const QTextCharFormat& format)
{
    setFont(format.font());
    QPalette shown = palette();
    if (format.foreground().style() != Qt::NoBrush) {
        shown.setColor(QPalette::Text, format.foreground().color());
    }
    setPalette(shown);
    setPlainText(text);
    verticalScrollBar()->setValue(0);
}

} // namespace qelt
