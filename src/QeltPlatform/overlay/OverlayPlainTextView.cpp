#include "QeltPlatform/overlay/OverlayPlainTextView.h"

#include "QeltPlatform/overlay/OverlayTextViews.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace qelt
{

OverlayPlainTextView::OverlayPlainTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setUpSelectableText(*this);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A text this long scrolls: its lines keep clear of the scroll bar.
    setViewportMargins(0, 0, scrollBarGap, 0);
    m_filling.setSingleShot(true);
    m_filling.setInterval(0);
    connect(&m_filling, &QTimer::timeout, this, &OverlayPlainTextView::addSlice);
}

void OverlayPlainTextView::setText(const QString& text, const QTextCharFormat& format)
{
    setFont(format.font());
    QPalette shown = palette();
    if (format.foreground().style() != Qt::NoBrush) {
        shown.setColor(QPalette::Text, format.foreground().color());
    }
    setPalette(shown);
    m_text = text;
    m_filled = sliceEnd(0);
    setPlainText(text.first(m_filled));
    verticalScrollBar()->setValue(0);
    if (isFilling()) {
        m_filling.start();
    } else {
        m_filling.stop();
    }
}

qsizetype OverlayPlainTextView::sliceEnd(qsizetype from) const
{
    qsizetype to = std::min(from + sliceUnits, m_text.size());
    if (to < m_text.size() && m_text.at(to - 1).isHighSurrogate()) {
        --to;
    }
    return to;
}

// Added at the document's end, away from the view's cursor and selection.
void OverlayPlainTextView::addSlice()
{
    const qsizetype to = sliceEnd(m_filled);
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(m_text.sliced(m_filled, to - m_filled));
    m_filled = to;
    if (isFilling()) {
        m_filling.start();
    }
}

} // namespace qelt
